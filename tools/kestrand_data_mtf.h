// The design-file and printing commands of kestrand-data. Each takes the arguments after its
// command name, reports on standard error and returns the exit status (0: everything asked was
// done).
#pragma once

#include <string>
#include <vector>

namespace kestrand::tool {

// mtf-export MECH.DAT DIR [NAME...] [--replace]: one design file per mech (all, or those
// named); a file already in DIR is skipped (exit 1) unless --replace.
int MtfExport(const std::vector<std::string>& args);
// check MECH.DAT [NAME...] | check FILE.mtf...: one line per rule a design breaks; 0 when all
// pass, 1 when any breaks a rule, 2 when a file cannot be read.
int Check(const std::vector<std::string>& args);
// mtf-import MECH.DAT FILE...: each file built into a mech and added, or refused.
int MtfImport(const std::vector<std::string>& args);
// print MECH.DAT damage|status|both|mechlist|weaponlist OUT [NAME...] with its options
// (--utf8, --pdf, --html, --paper a4|letter) among the arguments, anywhere after the command.
int Print(const std::vector<std::string>& args);

}  // namespace kestrand::tool
