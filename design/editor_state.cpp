// Storage of the mech editor's working state and the names it is shared by.
#include "design/editor_state.h"

namespace kestrand::design {

// Keeps the editor's state in a function-local static, built at the first call, so that the global
// references below can bind to its members during start-up and act as aliases of the same storage.
EditorState& Editing() {
  static EditorState state;
  return state;
}

}  // namespace kestrand::design

namespace {
kestrand::design::EditorState& S() {
  return kestrand::design::Editing();
}
// `i` is the array index itself, so the values of the switch constants decide which menu each ACT_
// name reaches.
kestrand::String<1>& Actuator(int i) {
  return S().panel.menu[static_cast<size_t>(i)];
}
}  // namespace

using namespace kestrand::design;

kestrand::String<1>& LAM_CHOICE = S().choices.lam;
kestrand::String<1>& MASC_CHOICE = S().choices.masc;
kestrand::String<1>& TSM_CHOICE = S().choices.tsm;
kestrand::String<1>& ACT_LHAND = Actuator(kLeftHand);
kestrand::String<1>& ACT_LLOWER = Actuator(kLeftLower);
kestrand::String<1>& ACT_LUPPER = Actuator(kLeftUpper);
kestrand::String<1>& ACT_LSHOULDER = Actuator(kLeftShoulder);
kestrand::String<1>& ACT_RHAND = Actuator(kRightHand);
kestrand::String<1>& ACT_RLOWER = Actuator(kRightLower);
kestrand::String<1>& ACT_RUPPER = Actuator(kRightUpper);
kestrand::String<1>& ACT_RSHOULDER = Actuator(kRightShoulder);
int& ACTUATORS_DONE = S().panel.done;
double& LA_ACTUATORS = S().panel.la;
double& RA_ACTUATORS = S().panel.ra;
double& SINK_CRITS = S().values.sink_crits;
double& LAM_BASE = S().choices.lam_base;
