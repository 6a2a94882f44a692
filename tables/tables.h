// Reference tables: the weapons, engine and internal-structure tables and the look-up lists.
#pragma once

void WEAPONS_TBL();
void UPD_WEAPONS();
void ENGINE_TBL();
void ENG_TBL();
void ENG_UPD();
void INTERNAL_TBL();
void UPD_INTERNAL();
void TONNAGE_SEL();
void TESTTT();
