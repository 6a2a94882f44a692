// The application shell: start-up, the menus, the common message procedures, the fatal-error
// path, and the keyboard and exit procedures.
#pragma once

#include <string>
#include <string_view>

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

// Common message procedures.
std::string ACTIONMSG_();
char ABORTEDITYN_();
void PAUSEMSG_(std::string_view text, int beep = 0);
void NORECS();
void CHKERR(std::string_view context = {});

// Keyboard and exit procedures.
void CLRKCD();
[[noreturn]] void GODOS(short code);
