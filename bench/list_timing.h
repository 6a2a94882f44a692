// Timing of a list or form through the headless screen, for the benchmarks: the time from one
// wait for a key to the next, set as the iteration's manual time.
#pragma once

#include <chrono>
#include <initializer_list>

#include "data/globals.h"
#include "runtime/headless.h"
#include "runtime/keys.h"

namespace kestrand::bench {

using Clock = std::chrono::steady_clock;

inline screen::HeadlessBackend& Screen() {
  static screen::HeadlessBackend& s = screen::UseHeadless();
  return s;
}

// One run of `procedure` (with ACTION 0): the time from the wait after `before` to the wait after
// `measured`, `ahead` already waiting behind it; then `after`, and Esc to leave.
inline double TimeKeys(void (*procedure)(), std::initializer_list<int> before,
                       std::initializer_list<int> measured, std::initializer_list<int> ahead = {},
                       std::initializer_list<int> after = {}) {
  auto& s = Screen();
  Clock::time_point start, stop;
  s.Keys(before);
  s.Then([&] { start = Clock::now(); });
  s.Keys(measured);
  s.TypeAhead(ahead);
  s.Then([&] { stop = Clock::now(); });
  s.Keys(after);
  s.Keys({keys::kEsc});
  ACTION = 0;
  procedure();
  return std::chrono::duration<double>(stop - start).count();
}

// The time from the call of `procedure` (with ACTION 0) to its first wait; Esc then leaves.
inline double TimeOpen(void (*procedure)()) {
  auto& s = Screen();
  Clock::time_point stop;
  s.Then([&] { stop = Clock::now(); });
  s.Keys({keys::kEsc});
  Clock::time_point start = Clock::now();
  ACTION = 0;
  procedure();
  return std::chrono::duration<double>(stop - start).count();
}

}  // namespace kestrand::bench
