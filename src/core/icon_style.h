// From the icon option to the style of the message box.
#ifndef POPNOTE_ICON_STYLE_H_
#define POPNOTE_ICON_STYLE_H_

#include <cstdint>
#include <string>

namespace popnote {

inline constexpr uint32_t kIconMask = 0xF0;         // MB_ICONMASK
inline constexpr uint32_t kTopmostStyle = 0x40000;  // MB_TOPMOST

// The icon number written in the icon option; 0 when the text is not a number.
int32_t IconNumber(const std::string& icon_text);

// One OK button, application-modal and topmost, with the icon group of `icon_number`;
// every other bit the caller might set is dropped.
uint32_t MessageBoxStyle(int32_t icon_number);

}  // namespace popnote

#endif  // POPNOTE_ICON_STYLE_H_
