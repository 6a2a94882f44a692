// The design-file and printing commands of kestrand-data. Each takes the arguments after its
// command name, reports on standard error and returns the exit status (0: everything asked was
// done).
#pragma once

#include <string>
#include <vector>

namespace kestrand::tool {

// mtf-export MECH.DAT DIR [NAME...]: one design file per mech (all, or those named).
int MtfExport(const std::vector<std::string>& args);
// mtf-import MECH.DAT FILE...: each file built into a mech and added, or refused.
int MtfImport(const std::vector<std::string>& args);
// print MECH.DAT damage|status|both|mechlist|weaponlist OUT [NAME...]; `utf8` for --utf8.
int Print(const std::vector<std::string>& args, bool utf8);

}  // namespace kestrand::tool
