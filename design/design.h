// Mech design: the mech lists, the mech editors and the read-only mech view, for both kinds.
#pragma once

// The lists of standard (type "N") and quad (type "Q") mechs in key order.
void M_EDIT_TBL();
void E_QUAD_TBL();
// The editors: ACTION 1 adds the mech in MEC, 2 changes it, 3 deletes it; 0 when done.
void MECH_UPD();
void MECH_UPDQ();
// Shows the mech in MEC on a full screen; ACTION 0 and a blank message afterwards.
void MEC_VIEW();
