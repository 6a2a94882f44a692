// The keyboard of the text screen: reading keys through the back-end and the last key.
#include <algorithm>

#include "runtime/keys.h"
#include "runtime/screen.h"
#include "runtime/screen_internal.h"

namespace kestrand::screen {

int ReadKey() {
  ScreenState& s = S();
  int key = 0;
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
  int key = s.backend ? s.backend->ReadKey(std::max(timeout_ms, 0)) : 0;
  if (key != 0) s.last_key = key;
  return key;
}

bool KeyWaiting() {
  return S().backend && S().backend->KeyWaiting();
}
int PeekKey() {
  return S().backend ? S().backend->PeekKey() : 0;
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
