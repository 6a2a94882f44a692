// Program control and small utilities: the procedure run at normal end, ending with an exit
// code, today's date and time, random numbers and the string functions of the procedures.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrand {

// The procedure to run when the program ends normally (replaces an earlier one).
void RegisterAtEnd(void (*procedure)());
// Ends the program normally: runs the registered procedure once, then exits with `code`.
[[noreturn]] void EndNormally(int code);
// Ends the program at once with `code`; the registered procedure does not run.
[[noreturn]] void EndAtOnce(int code);
// Tests replace the exit itself (the hook must not return: it throws or longjmps).
using ExitHook = std::function<void(int code)>;
void SetExitHook(ExitHook hook);
// Called just before the process exits, by either path (the terminal restores itself here).
void AddCleanup(std::function<void()> cleanup);
// Called when a signal ends the program (the terminal's handler runs them after its restore):
// each must be safe in a signal handler (unlink, write, close; no allocation, no locks). At most
// eight; a further one is not kept (false).
bool AddSignalCleanup(void (*cleanup)());
// Runs the signal cleanups once; safe in a signal handler.
void RunSignalCleanups();

// For a command that runs a moment and ends: memory it frees is kept for its own reuse rather
// than handed back to the system block by block, which, with several threads, makes every
// processor they ran on flush its address cache each time.
void KeepFreedMemory();

// Today's date as "DD/MM/YY" and the time as "HH:MM" (local time).
std::string TodayText();
std::string NowText();

// A random whole number from lo to hi inclusive.
long RandomBetween(long lo, long hi);

// String functions.
std::string Centre(std::string_view s, size_t width);       // centred, cut or padded to width
std::string Clip(std::string_view s);                       // trailing blanks removed
std::string LeftJustify(std::string_view s, size_t width);  // leading blanks moved to the end
std::string Upper(std::string_view s);
std::string Pad(std::string_view s, size_t width);  // cut or padded on the right

}  // namespace kestrand
