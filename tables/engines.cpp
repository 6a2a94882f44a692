// The engine table: the maintenance list, the editors' look-up list and the engine form.
#include "tables/tables.h"

void ENGINE_TBL() {}
void ENG_TBL() {}
void ENG_UPD() {}
