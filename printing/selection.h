// Print selection: the lists from which a mech is chosen for its record sheets.
#pragma once

// Standard mechs: the battle damage sheet, the mech status sheet, both sheets.
void BATDAMTBL();
void MECSTATBL();
void REP1();
// Quad mechs: the same three.
void BATDAMTBLQ();
void MECSTATBLQ();
void REP1Q();
