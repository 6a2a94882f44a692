// The headless back-end of the tests: scripted keys in, the screen out as text.
#include "runtime/headless.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/cp437.h"
#include "runtime/keys.h"

namespace kestrand::screen {
namespace {

// Feeds a program from a queued script of keys and checks, and keeps a copy of the screen as last
// sent. A test calls UseHeadless, queues steps and then runs the code under test, whose reads
// arrive at ReadKey and run the checks standing before the next key. Row and Text read the live
// cells, while PresentedRow and PresentedText read the copy made by Present.
constexpr int kExhaustedReads = 200;

// Row 2 starts at cell 80. A character may take several UTF-8 bytes, so the result can be longer
// than 80 bytes.
std::string RowOf(const Cell* cells, int row) {
  std::string text;
  if (row < 1 || row > kRows) return text;
  for (int c = 0; c < kCols; ++c) AppendUtf8(text, Cp437ToUnicode(cells[(row - 1) * kCols + c].ch));
  return text;
}

std::string TextOf(const Cell* cells) {
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    if (r > 1) text += '\n';
    text += RowOf(cells, r);
  }
  return text;
}

}  // namespace

// The default handler captures `this`, so the object must stay at one address.
HeadlessBackend::HeadlessBackend() {
  on_exhausted = [this] {
    std::fprintf(stderr, "The key script ran out and the program kept reading keys. Screen:\n%s\n",
                 Text().c_str());
    std::abort();
  };
}

// Key 0 is dropped because a step with key 0 counts as a check.
void HeadlessBackend::Keys(std::initializer_list<int> keys) {
  for (int k : keys)
    if (k != 0) script_.push_back(Step{k, false, {}});
}

void HeadlessBackend::Type(std::string_view text) {
  for (char c : text) {
    // Bytes above 127 would turn negative where char is signed.
    int k = static_cast<unsigned char>(c);
    if (k != 0) script_.push_back(Step{k, false, {}});
  }
}

void HeadlessBackend::TypeAhead(std::initializer_list<int> keys) {
  for (int k : keys)
    if (k != 0) script_.push_back(Step{k, true, {}});
}

void HeadlessBackend::Then(std::function<void()> check) {
  script_.push_back(Step{0, false, std::move(check)});
}

std::string HeadlessBackend::Row(int row) const {
  return RowOf(Cells(), row);
}

std::string HeadlessBackend::Text() const {
  return TextOf(Cells());
}

bool HeadlessBackend::Contains(std::string_view utf8) const {
  return Text().find(utf8) != std::string::npos;
}

uint8_t HeadlessBackend::CharAt(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return 0;
  return Cells()[(row - 1) * kCols + (col - 1)].ch;
}

uint8_t HeadlessBackend::AttrAt(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return 0;
  return Cells()[(row - 1) * kCols + (col - 1)].attr;
}

int HeadlessBackend::cursor_row() const {
  return CursorRow();
}
int HeadlessBackend::cursor_col() const {
  return CursorCol();
}
bool HeadlessBackend::cursor_visible() const {
  return CursorVisible();
}

size_t HeadlessBackend::pending() const {
  size_t n = 0;
  for (const Step& s : script_)
    if (s.key != 0) ++n;
  return n;
}

size_t HeadlessBackend::checks_pending() const {
  size_t n = 0;
  for (const Step& s : script_)
    if (s.key == 0) ++n;
  return n;
}

void HeadlessBackend::Present(const Cell* cells, int, int, bool) {
  ++presents_;
  // Copied before on_present runs, so the callback sees the new screen.
  presented_.assign(cells, cells + kRows * kCols);
  if (on_present) on_present();
}

std::string HeadlessBackend::PresentedRow(int row) const {
  return RowOf(presented_.data(), row);
}

std::string HeadlessBackend::PresentedText() const {
  return TextOf(presented_.data());
}

// The pointer leads into script_ and holds only until that step is taken off.
const HeadlessBackend::Step* HeadlessBackend::FirstKey() const {
  for (const Step& s : script_)
    if (s.key != 0) return &s;
  return nullptr;
}

int HeadlessBackend::ReadKey(int timeout_ms) {
  // A timed wait takes only a key already waiting.
  if (timeout_ms >= 0 && !KeyWaiting()) return 0;
  while (!script_.empty() && script_.front().key == 0) {
    // Taken off the script before it runs, so a check may add to the script.
    std::function<void()> check = std::move(script_.front().check);
    script_.pop_front();
    if (check) check();
  }
  if (!script_.empty()) {
    int k = script_.front().key;
    script_.pop_front();
    return k;
  }
  if (timeout_ms >= 0) return 0;  // a check took the waiting key away
  // The 201st read past the end calls on_exhausted. The count goes back to zero first, so a
  // handler that reads keys itself does not set it off again at once.
  if (++exhausted_reads_ > kExhaustedReads) {
    exhausted_reads_ = 0;
    if (on_exhausted) on_exhausted();
  }
  return keys::kCtrlEsc;
}

// With an ordinary key queued before a type-ahead key this is false until the ordinary one is
// read, since keys are not taken out of order.
bool HeadlessBackend::KeyWaiting() {
  const Step* first = FirstKey();
  return first != nullptr && first->ahead;
}

int HeadlessBackend::PeekKey() {
  return KeyWaiting() ? FirstKey()->key : 0;
}

HeadlessBackend& UseHeadless() {
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before the move, which leaves `backend` empty; valid while the screen keeps this
  // back-end.
  HeadlessBackend& ref = *backend;
  SetBackend(std::move(backend));
  Clear();
  SetCursor(1, 1);
  ShowCursor(false);
  ClearLastKey();
  return ref;
}

}  // namespace kestrand::screen
