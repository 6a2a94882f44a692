// The mech editor's working state, kept across the procedures it calls: its menus, the
// arm-actuator panel and the values of its last recalculation, with the names the editor's
// procedures know them by.
#pragma once

#include "design/rules.h"
#include "runtime/fields.h"

namespace kestrand::design {

struct EditorState {
  Choices choices;      // the X/L, MASC, L.A.M. and myomer menus and their weights
  ActuatorPanel panel;  // the eight arm-actuator menus and the working counts
  DesignValues values;  // what the last recalculation showed
};
// The one state of the editor that runs.
EditorState& Editing();

}  // namespace kestrand::design

// The menus "M.A.S.C", "L.A.M.?" and "Trip. St. Myo." (the X/L menu is XL_CHOICE).
extern kestrand::String<1>& LAM_CHOICE;
extern kestrand::String<1>& MASC_CHOICE;
extern kestrand::String<1>& TSM_CHOICE;
// The eight arm-actuator menus.
extern kestrand::String<1>& ACT_LHAND;
extern kestrand::String<1>& ACT_LLOWER;
extern kestrand::String<1>& ACT_LUPPER;
extern kestrand::String<1>& ACT_LSHOULDER;
extern kestrand::String<1>& ACT_RHAND;
extern kestrand::String<1>& ACT_RLOWER;
extern kestrand::String<1>& ACT_RUPPER;
extern kestrand::String<1>& ACT_RSHOULDER;
// 1 once the actuator panel was committed; the working actuator counts of the arms.
extern int& ACTUATORS_DONE;
extern double& LA_ACTUATORS;
extern double& RA_ACTUATORS;
// Heat-sink critical slots, and the working value of the L.A.M. weight rule.
extern double& SINK_CRITS;
extern double& LAM_BASE;
