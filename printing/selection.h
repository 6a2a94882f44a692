// Print selection: the lists from which a mech is chosen for its record sheets, and the forms
// that print the sheets of the chosen mech.
#pragma once

// Standard mechs: the battle damage sheet, the mech status sheet, both sheets.
void BATDAMTBL();
void MECSTATBL();
void REP1();
// Quad mechs: the same three.
void BATDAMTBLQ();
void MECSTATBLQ();
void REP1Q();

// The "Please Wait" forms: the chosen mech in the mech buffer and current in the mech file.
void SHOBATDAM();
void SHOMECSTA();
void SHOMEC();
void SHOBATDAMQ();
void SHOMECSTAQ();
void SHOMECQ();
