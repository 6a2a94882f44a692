// The record sheets: the battle damage sheet and the mech status sheet, each one description for
// every mech kind, and the procedures that print them from the print forms.
#pragma once

#include <string>
#include <string_view>

#include "data/mech_kind.h"
#include "printing/sheet_layout.h"

namespace kestrand::printing {

const SheetSpec& DamageSheet();
const SheetSpec& StatusSheet();

// A sheet as the print forms run it: PRINT_MECH_NAME as the name, the destination window, the
// progress line, the cancelled banner and the viewer around PrintSheets. When the destination
// chosen is the disk file `append_to`, the sheet is appended to it rather than replacing it (the
// second sheet of "Print Both Sheets" to the name of the first). Returns the disk file written
// (without a leading "+"), or "" (the screen, a printer, PDF or HTML pages, a cancelled or
// failed report).
std::string RunSheet(const SheetSpec& sheet, const data::MechKind& kind,
                     std::string_view append_to = {});

}  // namespace kestrand::printing

// The sheets of the mech whose key fields are in the mech buffer, its name in PRINT_MECH_NAME.
void REP2();
void REP2Q();
void STATUSRPT();
void STATUSRPTQ();
