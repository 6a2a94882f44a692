// The weapons and equipment table: its list and its form.
#include "tables/tables.h"

void WEAPONS_TBL() {}
void UPD_WEAPONS() {}
