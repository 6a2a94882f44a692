// Turns the raw bytes a terminal sends into the program's key codes: control bytes, UTF-8 text
// (as CP437), and the escape sequences of xterm, tmux, screen, rxvt, PuTTY, the Linux console,
// the kitty keyboard protocol and xterm's modifyOtherKeys.
//
// The decoder is pure: bytes go in with the time they arrived, keys come out. A lone Esc byte is
// only known to be the Esc key once nothing has followed it for kEscWaitMs; a sequence split
// across reads is simply completed by the next Feed, so the same bytes give the same keys however
// they are split, and one that has begun waits kSequenceWaitMs for its end (a slow link delivers
// the pieces of one key far apart) before it is dropped whole. Terminal replies (cursor reports,
// device attributes, keyboard-protocol flags, control strings) and unknown sequences give no key;
// so does a sequence longer than the decoder holds, which is dropped whole, up to its end, however
// it arrives.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kestrand::terminal {

// How long a lone Esc waits for the rest before it is the Esc key. Small enough that Esc behind
// tmux's 10 ms escape-time still arrives within 50 ms.
constexpr int kEscWaitMs = 25;
// How long a sequence that has begun (Esc and at least one byte more, or the rest of an over-long
// one) waits for its next byte before it is dropped: long enough for the pieces of one key sent
// over a slow SSH link, short enough that a key whose bytes were lost is soon forgotten.
constexpr int kSequenceWaitMs = 400;

// Where the bytes after an over-long sequence still belong to it.
enum class Rest : uint8_t {
  kNone,
  kCsiParams,         // CSI parameters, no private marker: '$' may end it (rxvt)
  kCsiMarkedParams,   // CSI parameters after a private marker
  kCsiIntermediates,  // CSI intermediate bytes
  kSs3Params,         // SS3 parameters
  kOscString,         // an OSC string: ends in BEL or ESC backslash
  kOscStringEsc,      // ... its last byte was ESC
  kControlString,     // a DCS or APC string: ends in ESC backslash
  kControlStringEsc,  // ... its last byte was ESC
};

class KeyDecoder {
 public:
  // Adds bytes that arrived at `now_ms` (any monotonic clock in milliseconds).
  void Feed(std::string_view bytes, int64_t now_ms);
  // The next key, taken; 0 when none is complete at `now_ms`.
  int Next(int64_t now_ms);
  // The next key without taking it; 0 when none is complete.
  int Peek(int64_t now_ms);
  // Milliseconds from `now_ms` until an unfinished sequence is decided (0: decide now), or -1
  // when nothing unfinished is held.
  int WaitMs(int64_t now_ms) const;
  // Drops everything held and every key not yet taken.
  void Reset();

 private:
  // Decodes complete keys from the front of the held bytes; with `flush` an unfinished
  // sequence is decided as well.
  void Decode(bool flush);
  void Settle(int64_t now_ms);
  // How long what is held now waits for more bytes: kEscWaitMs or kSequenceWaitMs.
  int DecideAfterMs() const;
  // Passes over the bytes of an over-long sequence from `pos`; returns where they end.
  size_t SkipRest(size_t pos);

  std::string held_;
  Rest rest_ = Rest::kNone;
  std::deque<int> ready_;
  int64_t last_feed_ms_ = 0;
};

// One complete sequence or character from the front of `bytes`.
struct Decoded {
  enum Status : uint8_t { kKey, kNothing, kNeedMore };
  Status status;
  size_t length;  // bytes taken (kKey, kNothing)
  int key;        // the key code (kKey)
  // kNothing for an unfinished sequence that grew too long: what the bytes after it still are.
  Rest rest = Rest::kNone;
};
// With `flush`, the front is decided even when more bytes could still extend it.
Decoded DecodeFront(std::string_view bytes, bool flush);

// The key code of a key reported with its code point and modifier bits (the kitty CSI u and
// xterm CSI 27;m;c~ forms): bits 1 shift, 2 alt, 4 ctrl; 0 when the program has no such key.
int KeyFromCodePoint(uint32_t code, uint32_t shifted, int modifiers);

}  // namespace kestrand::terminal
