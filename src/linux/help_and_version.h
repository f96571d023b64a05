// The two options that every Linux command answers: --help and --version.
#ifndef POPNOTE_HELP_AND_VERSION_H_
#define POPNOTE_HELP_AND_VERSION_H_

#include <optional>
#include <string_view>

namespace popnote {

// The text that popnote prints to standard output, instead of running, when `arguments`
// holds nothing but --help or nothing but --version. Nothing for any other argument list,
// so that every command line the suite writes keeps its meaning.
std::optional<std::string_view> HelpOrVersionText(int count, const char* const* arguments);

}  // namespace popnote

#endif  // POPNOTE_HELP_AND_VERSION_H_
