// Constants: the fixed texts that every program of the Pellarion suite shares. Popnote
// carries them, sets the module up before its main sequence and releases it afterwards,
// but reads none of them itself.
#ifndef POPNOTE_CONSTANTS_H_
#define POPNOTE_CONSTANTS_H_

#include <cstddef>
#include <string_view>

namespace popnote {
namespace Constants {

// A table of texts fixed at build time, read by position from 0. Each slot holds its text
// until the module is released, and the empty text afterwards.
template <std::size_t Count>
class TextTable {
 public:
  template <typename... Texts>
  constexpr explicit TextTable(Texts... texts) : slots_{texts...} {
    static_assert(sizeof...(Texts) == Count, "one text per slot");
  }

  static constexpr std::size_t size() { return Count; }

  // `position` must be below size().
  std::string_view operator[](std::size_t position) const {
    const char* text = slots_[position];
    return text == nullptr ? std::string_view() : std::string_view(text);
  }

  // Empties every slot; the texts themselves are constants and stay where they are.
  void Empty() {
    for (const char*& slot : slots_) slot = nullptr;
  }

 private:
  const char* slots_[Count];
};

// The key names of the Windows services the suite deals with, in their exact letter case.
extern const TextTable<3>& ServiceNames;
// The tag tokens, each an upper-case word between two '#'.
extern const TextTable<7>& MessageTags;
// The fault descriptions by fault code. Codes 0 to 15 are sets of the bits 1 "Inverter",
// 2 "P.F.C.", 4 "Booster" and 8 "Overheat"; 16 and 17 are the battery-charger faults.
extern const TextTable<18>& FaultNames;

// Marks the module started; the tables are ready from the start of the process.
void SetUp();
// Empties the slots of FaultNames, then MessageTags, then ServiceNames.
void Release();
// Whether SetUp has run.
bool Started();

}  // namespace Constants
}  // namespace popnote

#endif  // POPNOTE_CONSTANTS_H_
