#include "posix/program_files.h"

#include <gtest/gtest.h>

#include <string>

namespace popnote {
namespace {

TEST(ProgramFilesTest, FindsAFileFromTheFolderOfAProgram) {
  const struct {
    const char* program;
    const char* relative;
    const char* file;  // null when there is none
  } cases[] = {
      {"/usr/bin/popnote", "../libexec/popnote/popnote-dialog",
       "/usr/libexec/popnote/popnote-dialog"},
      {"/usr/libexec/popnote/popnote-dialog", "../../bin/popnote", "/usr/bin/popnote"},
      {"/work/build/linux/bin/popnote", "../libexec/popnote/popnote-dialog",
       "/work/build/linux/libexec/popnote/popnote-dialog"},
      {"/opt/popnote", "popnote-dialog", "/opt/popnote-dialog"},
      {"/bin/popnote", "../x", "/x"},
      {"/popnote", "x", "/x"},
      // Nothing lies above the root, and a program's file has a folder.
      {"/bin/popnote", "../../x", nullptr},
      {"/popnote", "../x", nullptr},
      {"popnote", "x", nullptr},
      {"bin/popnote", "../x", nullptr},
  };
  for (const auto& test : cases) {
    char path[64];
    const bool found = FileBeside(test.program, test.relative, path, sizeof path);
    EXPECT_EQ(found, test.file != nullptr) << test.program << " " << test.relative;
    if (found && test.file != nullptr) {
      EXPECT_STREQ(path, test.file) << test.program;
    }
  }
}

TEST(ProgramFilesTest, AFileThatDoesNotFitIsNone) {
  const std::string program = "/usr/bin/popnote";
  const std::string relative = "../libexec/popnote/popnote-dialog";
  const std::string file = "/usr/libexec/popnote/popnote-dialog";
  char path[64];
  EXPECT_TRUE(FileBeside(program.c_str(), relative.c_str(), path, file.size() + 1));
  EXPECT_EQ(path, file);
  EXPECT_FALSE(FileBeside(program.c_str(), relative.c_str(), path, file.size()));
  EXPECT_FALSE(FileBeside(program.c_str(), "", path, 8));
  EXPECT_TRUE(FileBeside(program.c_str(), "", path, 9));
  EXPECT_STREQ(path, "/usr/bin");
}

}  // namespace
}  // namespace popnote
