// The tonnage pick list of the mech editors and the notice shown while a mech is saved.
#include "tables/tables.h"

void TONNAGE_SEL() {}
void TESTTT() {}
