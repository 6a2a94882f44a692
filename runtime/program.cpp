// Program control: the end-of-program procedure, the exit paths and the utilities.
#include "runtime/program.h"

#include <malloc.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

namespace kestrand {
namespace {
// Null while no procedure is registered, and again as soon as an ending has claimed it.
void (*at_end)() = nullptr;
ExitHook exit_hook;
// A static inside the function is built at first use, so a cleanup can be added even while other
// files' statics are being initialised.
std::vector<std::function<void()>>& Cleanups() {
  static std::vector<std::function<void()>> c;
  return c;
}

[[noreturn]] void Finish(int code) {
  // Newest first, so a cleanup runs before those registered ahead of it, whose work it may rely
  // on.
  for (auto it = Cleanups().rbegin(); it != Cleanups().rend(); ++it) (*it)();
  if (exit_hook) exit_hook(code);
  std::exit(code);
}

// Plain storage a signal handler may read: a slot is filled before the count that shows it.
constexpr int kSignalCleanups = 8;
void (*signal_cleanups[kSignalCleanups])() = {};
std::atomic<int> signal_cleanup_count{0};
std::atomic<bool> signal_cleanups_ran{false};

std::string Format(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The expanded text must fit in 31 characters plus the terminator; strftime leaves the buffer's
  // contents unspecified when it does not.
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
}  // namespace

void RegisterAtEnd(void (*procedure)()) {
  at_end = procedure;
}

void EndNormally(int code) {
  if (auto p = at_end) {
    // Cleared before the call, so a procedure that itself ends the program is not entered a second
    // time.
    at_end = nullptr;
    p();
  }
  Finish(code);
}

void EndAtOnce(int code) {
  at_end = nullptr;
  Finish(code);
}

void KeepFreedMemory() {
  // Blocks below 8 MB come from the heap, and up to 64 MB freed at its top stays there.
  (void)mallopt(M_MMAP_THRESHOLD, 8 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void SetExitHook(ExitHook hook) {
  exit_hook = std::move(hook);
}
void AddCleanup(std::function<void()> cleanup) {
  Cleanups().push_back(std::move(cleanup));
}

bool AddSignalCleanup(void (*cleanup)()) {
  int n = signal_cleanup_count.load();
  if (n >= kSignalCleanups) return false;
  signal_cleanups[n] = cleanup;
  signal_cleanup_count.store(n + 1);
  return true;
}

void RunSignalCleanups() {
  // The exchange sets the flag and tests it in one step, so a signal arriving during a run cannot
  // start another.
  if (signal_cleanups_ran.exchange(true)) return;
  int n = signal_cleanup_count.load();
  for (int i = 0; i < n; ++i) signal_cleanups[i]();
}

std::string TodayText() {
  return Format("%d/%m/%y");
}
std::string NowText() {
  return Format("%H:%M");
}

long RandomBetween(long lo, long hi) {
  static std::mt19937_64 gen{std::random_device{}()};
  if (lo > hi) std::swap(lo, hi);  // the distribution's bounds must be in order
  return std::uniform_int_distribution<long>(lo, hi)(gen);
}

std::string Pad(std::string_view s, size_t width) {
  std::string r(s.substr(0, width));
  r.resize(width, ' ');
  return r;
}

// Blanks at both ends are dropped first, and an odd blank left over goes to the right: "ABC" in 8
// gets 2 before and 3 after.
std::string Centre(std::string_view s, size_t width) {
  std::string t = Clip(s);
  size_t b = t.find_first_not_of(' ');
  t = b == std::string::npos ? "" : t.substr(b);
  // Returning here also keeps the unsigned subtraction below from wrapping.
  if (t.size() >= width) return t.substr(0, width);
  size_t left = (width - t.size()) / 2;
  return Pad(std::string(left, ' ') + t, width);
}

std::string Clip(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string LeftJustify(std::string_view s, size_t width) {
  size_t b = s.find_first_not_of(' ');
  // Blanks go before the cut, so "  ABCD" in 4 gives "ABCD"; an all-blank text gives `width`
  // blanks.
  return Pad(b == std::string_view::npos ? "" : s.substr(b), width);
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

}  // namespace kestrand
