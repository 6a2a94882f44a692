// Equipment, critical slots and quad mechs: weapon picking and placement, the slot model and the
// quad editor with its list.
#pragma once

// The list of quad mechs (type "Q") in key order.
void E_QUAD_TBL();
