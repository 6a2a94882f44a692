// Storage and initial values of the shared globals.
#include "data/globals.h"

#include "data/settings.h"

using kestrand::String;

// Gives each shared extern its single definition, so the procedures that hand values to each other
// read and write the same objects; NET_MODE alone takes its starting value from a build setting,
// kNetMode.
short ACTION = 0;
String<30> MESSAGE = String<30>::Of();
String<1> NET_MODE = String<1>::Of(kestrand::settings::kNetMode);
String<30> RPT_DEVICE = String<30>::Of();
short PAGE_NO = 0;
String<80> PROGRESS_LINE = String<80>::Of();
String<25> PRINT_MECH_NAME = String<25>::Of();
kestrand::Decimal<2, 1> TONS_USED;
kestrand::Decimal<3, 0> CRITS_LEFT;
String<1> MECH_TECH = String<1>::Of();
String<2> CRIT_LOC = String<2>::Of();
String<8> CRIT_ITEM = String<8>::Of();
kestrand::Byte CRIT_COUNT;
String<1> REAR_ANSWER = String<1>::Of();
kestrand::Byte SLOTS_OFFERED;
String<1> XL_CHOICE = String<1>::Of();
