/*
 * Checks, table by table, the decisions around a delivery to login sessions: what a session gets
 * by its type, class, state and terminal, which device path a terminal's name leads to, and which
 * exit code and message sum up the result. The cases are plain values built here, so no real
 * session is needed.
 */
#include "login_session.h"

#include <gtest/gtest.h>

#include <string>

namespace popnote {
namespace {

// The id and uid are the same in each case, so the outcomes differ only through the four
// parameters.
LoginSession Session(std::string type, std::string session_class, std::string state,
                     std::string tty = "") {
  LoginSession session;
  session.id = "3";
  session.uid = 1000;
  session.type = std::move(type);
  session.session_class = std::move(session_class);
  session.state = std::move(state);
  session.tty = std::move(tty);
  return session;
}

TEST(LoginSessionTest, WhatEachSessionGets) {
  // A dialog needs type x11 or wayland, with or without a tty; a terminal delivery needs type tty
  // or unspecified and a tty that is not empty. Both also need class "user" and state "active" or
  // "online", so an x11 session that is "closing" gets nothing.
  const struct {
    LoginSession session;
    Delivery delivery;
  } cases[] = {
      {Session("x11", "user", "active"), Delivery::kDialog},
      {Session("wayland", "user", "online"), Delivery::kDialog},
      {Session("x11", "user", "active", "tty7"), Delivery::kDialog},
      {Session("tty", "user", "active", "pts/3"), Delivery::kTerminal},
      {Session("tty", "user", "online", "tty2"), Delivery::kTerminal},
      {Session("unspecified", "user", "active", "pts/0"), Delivery::kTerminal},
      {Session("tty", "user", "active"), Delivery::kNothing},
      {Session("unspecified", "user", "online"), Delivery::kNothing},
      {Session("mir", "user", "active"), Delivery::kNothing},
      {Session("x11", "user", "closing"), Delivery::kNothing},
      {Session("tty", "user", "closing", "pts/3"), Delivery::kNothing},
      {Session("x11", "user", ""), Delivery::kNothing},
      {Session("x11", "greeter", "active"), Delivery::kNothing},
      {Session("wayland", "lock-screen", "active"), Delivery::kNothing},
      {Session("tty", "background", "active", "pts/1"), Delivery::kNothing},
      {Session("x11", "", "active"), Delivery::kNothing},
  };
  for (const auto& test_case : cases) {
    const LoginSession& session = test_case.session;
    EXPECT_EQ(DeliveryTo(session), test_case.delivery)
        << session.type << " " << session.session_class << " " << session.state << " "
        << session.tty;
  }
}

// An empty device means the name was refused. The accepted names hold ASCII letters, digits, '/',
// '_' and '-'; a leading slash, a dot, a blank, a line break, a colon or a byte beyond ASCII
// refuses the whole name.
TEST(LoginSessionTest, TerminalDeviceOnlyForAPlainNameUnderDev) {
  const struct {
    std::string tty;
    std::string device;
  } cases[] = {
      {"pts/3", "/dev/pts/3"},
      {"ttyazAZ09", "/dev/ttyazAZ09"},
      {"tty2", "/dev/tty2"},
      {"ttyS0", "/dev/ttyS0"},
      {"ttyUSB_0-1", "/dev/ttyUSB_0-1"},
      {"", ""},
      {"/dev/pts/3", ""},
      {"../etc/passwd", ""},
      {"pts/../../etc", ""},
      {"pts/3 x", ""},
      {"pts/3\n", ""},
      {":0", ""},
      {"tty\xc3\xa4", ""},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(TerminalDevice(test_case.tty), test_case.device) << test_case.tty;
  }
}

TEST(LoginSessionTest, OutcomeOfADelivery) {
  // The result holds the sessions found, then those reached: {3, 2} reads "reached 2 of 3". One
  // session reached is enough for exit code 0, while {0, 0} and {2, 0} both give 1 but differ in
  // their message.
  const struct {
    DeliveryResult result;
    int exit_code;
    std::string description;
  } cases[] = {
      {{0, 0}, 1, "nobody is logged in on a display or a terminal"},
      {{2, 0}, 1, "no login session could be reached"},
      {{1, 1}, 0, "reached 1 of 1 login sessions"},
      {{3, 2}, 0, "reached 2 of 3 login sessions"},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(ExitCodeOf(test_case.result), test_case.exit_code) << test_case.description;
    EXPECT_EQ(DescriptionOf(test_case.result), test_case.description);
  }
}

}  // namespace
}  // namespace popnote
