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
// print MECH.DAT damage|status|both|mechlist|weaponlist OUT [NAME...] with its options
// (--utf8, --pdf, --html, --paper a4|letter) among the arguments, anywhere after the command.
int Print(const std::vector<std::string>& args);

}  // namespace kestrand::tool
