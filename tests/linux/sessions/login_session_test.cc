#include "sessions/login_session.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace popnote {
namespace {

LoginSession Session(std::string type, std::string session_class, std::string state,
                     std::string tty = "", std::string seat = "", bool remote = false) {
  LoginSession session;
  session.id = "3";
  session.uid = 1000;
  session.type = std::move(type);
  session.session_class = std::move(session_class);
  session.state = std::move(state);
  session.tty = std::move(tty);
  session.seat = std::move(seat);
  session.remote = remote;
  return session;
}

TEST(LoginSessionTest, WhatEachSessionGets) {
  const SessionDisplays none;
  const SessionDisplays x = {":0", ""};
  const SessionDisplays wayland = {"", "wayland-1"};
  const SessionDisplays both = {":1", "wayland-0"};
  // dialog, terminal
  const std::pair<bool, bool> nothing = {false, false}, dialog = {true, false},
                              terminal = {false, true}, dialog_and_terminal = {true, true};
  const struct {
    LoginSession session;
    SessionDisplays served;  // by the session's processes
    std::pair<bool, bool> delivery;
  } cases[] = {
      {Session("x11", "user", "active"), none, dialog},
      {Session("wayland", "user", "online"), none, dialog},
      {Session("x11", "user", "active", "tty7"), none, dialog},
      {Session("wayland", "user", "active", "tty2", "seat0"), wayland, dialog},
      {Session("tty", "user", "active", "pts/3"), none, terminal},
      {Session("tty", "user", "online", "tty2"), none, terminal},
      {Session("unspecified", "user", "active", "pts/0"), none, terminal},
      {Session("tty", "user", "active"), none, nothing},
      {Session("unspecified", "user", "online"), none, nothing},
      {Session("mir", "user", "active"), none, nothing},
      {Session("x11", "user", "closing"), none, nothing},
      {Session("tty", "user", "closing", "pts/3"), none, nothing},
      {Session("x11", "user", ""), none, nothing},
      {Session("x11", "greeter", "active"), none, nothing},
      {Session("wayland", "lock-screen", "active"), none, nothing},
      {Session("tty", "background", "active", "pts/1"), none, nothing},
      {Session("x11", "", "active"), none, nothing},
      // A desktop started from the console: startx, or a compositor.
      {Session("tty", "user", "active", "tty1", "seat0"), x, dialog_and_terminal},
      {Session("tty", "user", "online", "tty2", "seat0"), wayland, dialog_and_terminal},
      {Session("unspecified", "user", "active", "tty3", "seat1"), both, dialog_and_terminal},
      {Session("unspecified", "user", "active", "", "seat0"), wayland, dialog},
      {Session("tty", "user", "active", "tty1", "seat0"), none, terminal},
      {Session("tty", "user", "closing", "tty1", "seat0"), x, nothing},
      {Session("tty", "background", "active", "tty1", "seat0"), x, nothing},
      {Session("mir", "user", "active", "tty1", "seat0"), x, terminal},
      // Not at the console: ssh, with its forwarded display.
      {Session("tty", "user", "active", "pts/3", "", true), x, terminal},
      {Session("tty", "user", "active", "pts/3", "seat0", true), both, terminal},
      {Session("tty", "user", "active", "pts/3"), x, terminal},
  };
  for (const auto& test_case : cases) {
    const LoginSession& session = test_case.session;
    const Delivery delivery = DeliveryTo(session, test_case.served);
    EXPECT_EQ(std::make_pair(delivery.dialog, delivery.terminal), test_case.delivery)
        << session.type << " " << session.session_class << " " << session.state << " "
        << session.tty << " " << session.seat << " " << session.remote << " " << test_case.served.x
        << " " << test_case.served.wayland;
  }
}

TEST(LoginSessionTest, OutcomeOfADelivery) {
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
