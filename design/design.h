// Mech design (standard): the mech list, the mech editor and the read-only mech view.
#pragma once

// The list of standard mechs (type "N") in key order.
void M_EDIT_TBL();
