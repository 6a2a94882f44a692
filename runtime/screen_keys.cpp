// The keyboard of the text screen: reading keys through the back-end and the last key.
//
// Invariants:
// 1. Every key read shows the screen first (invariant 2 of screen.cpp).
// 2. LastKey is the key the last read returned until a procedure sets or clears it; a read that
//    times out leaves it as it was. Without a back-end a read gives Ctrl-Esc, so a procedure
//    left without a keyboard ends rather than waits.
#include <algorithm>

#include "runtime/keys.h"
#include "runtime/screen.h"
#include "runtime/screen_internal.h"

namespace kestrand::screen {

// The first of the keys kept from a wait, taken; 0 when none is kept.
int TakeKept() {
  ScreenState& s = S();
  if (s.kept.empty()) return 0;
  int key = s.kept.front();
  s.kept.pop_front();
  return key;
}

int ReadKey() {
  ScreenState& s = S();
  int key = TakeKept();
  if (key != 0) Refresh();
  while (key == 0) {
    Refresh();
    key = s.backend ? s.backend->ReadKey(-1) : keys::kCtrlEsc;
  }
  s.last_key = key;
  return key;
}

int ReadKeyFor(int timeout_ms) {
  ScreenState& s = S();
  Refresh();
  int key = TakeKept();
  if (key == 0) key = s.backend ? s.backend->ReadKey(std::max(timeout_ms, 0)) : 0;
  if (key != 0) s.last_key = key;
  return key;
}

bool KeyWaiting() {
  return !S().kept.empty() || (S().backend && S().backend->KeyWaiting());
}
int PeekKey() {
  if (!S().kept.empty()) return S().kept.front();
  return S().backend ? S().backend->PeekKey() : 0;
}

bool TakeWaitingEsc() {
  ScreenState& s = S();
  bool esc = false;
  while (s.backend && s.backend->KeyWaiting()) {
    int key = s.backend->ReadKey(0);
    if (key == 0) break;
    if (key == keys::kEsc)
      esc = true;
    else
      s.kept.push_back(key);
  }
  return esc;
}
int LastKey() {
  return S().last_key;
}
void SetLastKey(int key) {
  S().last_key = key;
}
void ClearLastKey() {
  S().last_key = 0;
}
}  // namespace kestrand::screen
