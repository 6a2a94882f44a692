// F1 in the mech editors: a window with the keys of the field the cursor is on and the rule the
// field follows, with the figures of the mech as it stands.
#pragma once

#include "data/mech_kind.h"
#include "data/records.h"
#include "design/editor.h"
#include "design/rules.h"

namespace kestrand::design {

struct HelpFor {
  Role role;  // kWeapons: a weapon slot
  int which = 0;
  const data::MechKind& kind;
  const data::MecRecord& mec;
  const DesignValues& values;  // the last recalculation
};

// Opens the help window over the editor; any key closes it. MESSAGE and ACTION stay as they were.
void ShowEditorHelp(const HelpFor& help);

}  // namespace kestrand::design
