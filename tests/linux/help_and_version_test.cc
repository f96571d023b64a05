/*
 * Checks that HelpOrVersionText gives a text only when --help or --version, spelled exactly so, is
 * the one argument after the program's name, and nullopt for the other lists tried here.
 */
#include "help_and_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

// Unlike main's argv, the array has no null pointer after its last argument, so the callee has to
// go by the count.
std::optional<std::string_view> TextFor(std::vector<const char*> arguments) {
  return HelpOrVersionText(static_cast<int>(arguments.size()), arguments.data());
}

TEST(HelpAndVersionTest, HelpShowsTheUsage) {
  const std::optional<std::string_view> help = TextFor({"popnote", "--help"});
  ASSERT_TRUE(help.has_value());
  // The expected prefix is 36 bytes long; a change to it needs the same change to the count.
  EXPECT_EQ(help->substr(0, 36), "Usage: popnote [/M:text] [/I:number]");
  EXPECT_EQ(help->back(), '\n');
}

TEST(HelpAndVersionTest, VersionShowsTheProjectVersion) {
  EXPECT_EQ(TextFor({"popnote", "--version"}), "popnote " POPNOTE_VERSION "\n");
}

// Any other argument list is a command line of the suite's and runs as one.
TEST(HelpAndVersionTest, OnlyALoneArgumentCounts) {
  const std::vector<std::vector<const char*>> argument_lists = {
      {"popnote"},
      {},
      {"popnote", "--help", "/M:Mains power lost"},
      {"popnote", "/M:Mains power lost", "--version"},
      {"popnote", "--version", "--help"},
      {"popnote", "/M:--help"},
      {"popnote", "--HELP"},
      {"popnote", "-h"},
      {"popnote", "--help "},
      {"popnote", "/?"},
  };
  for (const auto& arguments : argument_lists) {
    EXPECT_EQ(TextFor(arguments), std::nullopt) << arguments.size() << " arguments";
  }
}

}  // namespace
}  // namespace popnote
