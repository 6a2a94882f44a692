// The mech list and the weapons list without the report frame: the same bytes the menus print to
// a disk file, straight to a sink (the command-line tool prints them to a file or its output).
#pragma once

#include <functional>

#include "runtime/report.h"

namespace kestrand::printing {

// The mech list of the mechs `include` accepts (called with each record in MEC; all when
// empty), in key order. False, with the last error saying why, when MECH.DAT could not be read
// or the sink failed.
bool PrintMechList(const ReportSink& sink, std::function<bool()> include = {});
// The weapons list of WEP1.DAT.
bool PrintWeaponList(const ReportSink& sink);

}  // namespace kestrand::printing
