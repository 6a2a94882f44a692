// Storage and initial values of the shared globals.
#include "data/globals.h"

#include "data/settings.h"

using kestrand::String;

short ACTION = 0;
String<30> MESSAGE = String<30>::Of();
String<1> NET_MODE = String<1>::Of(kestrand::settings::kNetMode);
String<30> RPT_DEVICE = String<30>::Of();
short PAGE_NO = 0;
String<80> PROGRESS_LINE = String<80>::Of();
String<25> PRINT_MECH_NAME = String<25>::Of();
