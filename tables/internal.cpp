// The internal structure table: its list and its form.
#include "tables/tables.h"

void INTERNAL_TBL() {}
void UPD_INTERNAL() {}
