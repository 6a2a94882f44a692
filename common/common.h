// The common procedures every list, form and report uses: the message line, the lose-changes
// question, one-line notices, the fatal-error path, and the keyboard and exit procedures.
#pragma once

#include <string>
#include <string_view>

// Common message procedures.
std::string ACTIONMSG_();
char ABORTEDITYN_();
void PAUSEMSG_(std::string_view text, int beep = 0);
void NORECS();
void CHKERR(std::string_view context = {});

// Keyboard and exit procedures.
void CLRKCD();
[[noreturn]] void GODOS(short code);
