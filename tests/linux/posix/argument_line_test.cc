/*
 * Checks that an argument array is joined into one command line which the core cuts back into the
 * intended parameters. Each case goes through CommandLineFromArguments, whose result is compared
 * as text and then parsed by ParameterList, so that the quoting done on one side is held against
 * the parsing done on the other.
 */
#include "posix/argument_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "linux_fake_platform.h"

namespace popnote {
namespace {

// One row of the table. The parameters are given apart from the arguments because the two can
// differ: quotes inside an argument are lost, and an empty argument disappears.
struct ArgumentCase {
  const char* name;
  std::vector<const char*> arguments;  // the program's name first
  std::string line;
  std::vector<std::string> parameters;  // what the core cuts the line into
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name instead of
// the struct's bytes.
void PrintTo(const ArgumentCase& argument_case, std::ostream* out) { *out << argument_case.name; }

class ArgumentLineTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentLineTest, RebuildsTheLineThatCutsIntoTheArguments) {
  const std::vector<const char*>& arguments = GetParam().arguments;
  const std::string line =
      CommandLineFromArguments(static_cast<int>(arguments.size()), arguments.data());
  EXPECT_EQ(line, GetParam().line);

  // The parser takes its character steps from the platform, here by whole UTF-8 characters, which
  // the Utf8 case relies on.
  LinuxFakePlatform platform;
  const ParameterList list(line.c_str(), platform);
  std::vector<std::string> parameters;
  // Parameters count from 1 up to and including ParameterCount(); the program's name is not among
  // them, so a line of "popnote" alone gives an empty list.
  for (int index = 1; index <= list.ParameterCount(); ++index) {
    parameters.push_back(list.ParameterAt(index));
  }
  EXPECT_EQ(parameters, GetParam().parameters);
}

// An argument's own quotes are dropped, and one that holds a blank or control byte is then quoted
// as a whole: /M:"Power fail" becomes "/M:Power fail". An argument left empty still adds its
// separating blank, so a, "" and b give "a  b" with two blanks, which cuts into two parameters.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentLineTest,
    testing::Values(
        ArgumentCase{"AsTheSuiteCalls",
                     {"popnote", "/M:Mains power lost", "/I:48"},
                     "popnote \"/M:Mains power lost\" /I:48",
                     {"/M:Mains power lost", "/I:48"}},
        ArgumentCase{"NoArguments", {"popnote"}, "popnote", {}},
        ArgumentCase{"TabAndLineBreakAreBlanks",
                     {"popnote", "/M:a\tb", "/M:line 1\nline 2", "x\ry"},
                     "popnote \"/M:a\tb\" \"/M:line 1\nline 2\" \"x\ry\"",
                     {"/M:a\tb", "/M:line 1\nline 2", "x\ry"}},
        ArgumentCase{
            "ControlByteIsABlank", {"popnote", "a\x01z"}, "popnote \"a\x01z\"", {"a\x01z"}},
        ArgumentCase{"QuotesAroundABlank",
                     {"popnote", "/M:\"Power fail\"", "now"},
                     "popnote \"/M:Power fail\" now",
                     {"/M:Power fail", "now"}},
        ArgumentCase{"QuoteThatIsNeverClosed",
                     {"popnote", "/M:a\"b", "/I:16"},
                     "popnote /M:ab /I:16",
                     {"/M:ab", "/I:16"}},
        ArgumentCase{
            "ArgumentOfQuotesOnly", {"popnote", "a", "\"\"", "b"}, "popnote a  b", {"a", "b"}},
        ArgumentCase{"EmptyArgument", {"popnote", "", "/M:x"}, "popnote  /M:x", {"/M:x"}},
        ArgumentCase{
            "BlanksOnly", {"popnote", "a", "  ", "b"}, "popnote a \"  \" b", {"a", "  ", "b"}},
        ArgumentCase{"BackslashIsOrdinary",
                     {"popnote", "C:\\Temp\\", "/M:x"},
                     "popnote C:\\Temp\\ /M:x",
                     {"C:\\Temp\\", "/M:x"}},
        ArgumentCase{"Utf8",
                     {"popnote", "/M:Überspannung – 電源異常", "/M:停電!"},
                     "popnote \"/M:Überspannung – 電源異常\" /M:停電!",
                     {"/M:Überspannung – 電源異常", "/M:停電!"}},
        ArgumentCase{"ProgramNameWithABlank",
                     {"/opt/my apps/popnote", "/M:x"},
                     "\"/opt/my apps/popnote\" /M:x",
                     {"/M:x"}},
        // An empty name would let the first argument be taken for the program's name.
        ArgumentCase{"EmptyProgramName", {"", "/M:x"}, "popnote /M:x", {"/M:x"}},
        ArgumentCase{"ProgramNameOfQuotes", {"\"", "/M:x"}, "popnote /M:x", {"/M:x"}},
        ArgumentCase{"NoProgramName", {}, "popnote", {}},
        ArgumentCase{"ProgramNameAlone", {"/usr/bin/popnote"}, "/usr/bin/popnote", {}}));

}  // namespace
}  // namespace popnote
