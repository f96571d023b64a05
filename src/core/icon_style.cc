#include "icon_style.h"

#include "integer_text.h"

namespace popnote {

int32_t IconNumber(const std::string& icon_text) { return ReadInteger(icon_text).value_or(0); }

uint32_t MessageBoxStyle(int32_t icon_number) {
  return (static_cast<uint32_t>(icon_number) & kIconMask) | kTopmostStyle;
}

}  // namespace popnote
