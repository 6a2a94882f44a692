// The shared global variables through which the procedures hand values to each other.
#pragma once

#include <cstdint>

#include "runtime/fields.h"

// Request code to a form or look-up list: 1 add, 2 change, 3 delete, 4 view or look up; the
// form or list sets 0 when it completed the request.
extern short ACTION;
// The message line of the current form or window (centred when shown).
extern kestrand::String<30> MESSAGE;
// "M": the data files are opened for shared use; fixed by the build.
extern kestrand::String<1> NET_MODE;
// Destination of the report being printed, and its page counter.
extern kestrand::String<30> RPT_DEVICE;
extern short PAGE_NO;
// The only field of the report progress window.
extern kestrand::String<80> PROGRESS_LINE;
// Name of the mech being edited or chosen for printing.
extern kestrand::String<25> PRINT_MECH_NAME;

// ---- Hand-over between the mech editors, the weapon pick, the location menu and the slot
// placement ----
// The editor's tons used ("Actual Tons"), critical slots left and technology base, kept by every
// recalculation for the weapon pick list.
extern kestrand::Decimal<2, 1> TONS_USED;
extern kestrand::Decimal<3, 0> CRITS_LEFT;
extern kestrand::String<1> MECH_TECH;
// The location an item goes to or leaves ("xx": none), the label to write and how many slots.
extern kestrand::String<2> CRIT_LOC;
extern kestrand::String<8> CRIT_ITEM;
extern kestrand::Byte CRIT_COUNT;
// The last answer to the rear-mounting question, "Y" or "N".
extern kestrand::String<1> REAR_ANSWER;
// Free slots of the chosen location, capped by CRITS_LEFT.
extern kestrand::Byte SLOTS_OFFERED;
// The editor's X/L engine menu.
extern kestrand::String<1> XL_CHOICE;
