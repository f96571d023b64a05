#include "constants.h"

namespace popnote {
namespace Constants {
namespace {

// Nothing in Popnote reads these tables, and release only writes to them, so an optimiser
// that sees the whole program may drop them together with their texts. `used` keeps the
// tables, and through them the texts, in the executable.
[[gnu::used]] TextTable<3> ServiceNameSlots("lanmanserver", "lanmanworkstation", "Eventlog");

[[gnu::used]] TextTable<7> MessageTagSlots("#COMPUTER#", "#LOCATION#", "#UPSNAME#", "#COMMDEVICE#",
                                           "#TIMELEFT#", "#LISTENPORT#", "#DOWNWARNING#");

// Indexed by fault code.
[[gnu::used]] TextTable<18> FaultNameSlots("Unknown or None",                         // 0
                                           "Inverter",                                // 1
                                           "P.F.C.",                                  // 2
                                           "Inverter & P.F.C.",                       // 3
                                           "Booster",                                 // 4
                                           "Inverter & Booster",                      // 5
                                           "P.F.C. & Booster",                        // 6
                                           "Inverter & P.F.C. & Booster",             // 7
                                           "Overheat",                                // 8
                                           "Inverter & Overheat",                     // 9
                                           "P.F.C. & Overheat",                       // 10
                                           "Inverter & P.F.C. & Overheat",            // 11
                                           "Booster & Overheat",                      // 12
                                           "Inverter & Booster & Overheat",           // 13
                                           "P.F.C. & Booster & Overheat",             // 14
                                           "Inverter & P.F.C. & Booster & Overheat",  // 15
                                           "Battery charger",                         // 16
                                           "Overheat & Battery charger");             // 17

bool StartedMark = false;

}  // namespace

const TextTable<3>& ServiceNames = ServiceNameSlots;
const TextTable<7>& MessageTags = MessageTagSlots;
const TextTable<18>& FaultNames = FaultNameSlots;

void SetUp() { StartedMark = true; }

void Release() {
  FaultNameSlots.Empty();
  MessageTagSlots.Empty();
  ServiceNameSlots.Empty();
}

bool Started() { return StartedMark; }

}  // namespace Constants
}  // namespace popnote
