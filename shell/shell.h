// The application shell: start-up, the menus and shutdown. It sits above every other folder;
// the procedures it shares with them live in common/.
#pragma once

#include "common/common.h"

// Start-up and shutdown.
void KESTRAND();
void G_OPENFILES();
void OPENING();
void THEEXIT();

// The six menus.
void MAIN();
void CREATE_MEC();
void PRTMECMNU();
void PRTSTDMECMNU();
void PRTQADMECMNU();
void TABLES();
