// The byte-stream parser behind the terminal's keyboard: escape sequences are split into
// introducer, parameters and final byte, then looked up in small tables of what each form means.
#include "runtime/key_decoder.h"

#include <array>
#include <optional>

#include "runtime/cp437.h"
#include "runtime/keys.h"

namespace kestrand::terminal {
namespace {

// Modifier bits as the terminals report them (the parameter is 1 + these bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kSuperHyperMeta = 8 | 16 | 32;  // no DOS key carries these
constexpr int kModifierMask = 63;             // caps lock and num lock are not modifiers here

// Longest sequence or control string held while waiting for its end; beyond it, it is noise.
constexpr size_t kMaxSequence = 256;
constexpr size_t kMaxString = 4096;

// A navigation or function key and the code it has with Ctrl held (most have none of their own,
// and then report as the plain key).
struct KeyEntry {
  int plain = 0;
  int ctrl = 0;
};
constexpr KeyEntry Plain(int key) {
  return {key, key};
}

// CSI n ~ (vt220, xterm, tmux, screen, PuTTY, the Linux console; rxvt with $ ^ @ finals).
constexpr std::array<KeyEntry, 25> kTildeKeys = [] {
  std::array<KeyEntry, 25> t{};
  t[1] = Plain(keys::kHome);
  t[2] = Plain(keys::kIns);
  t[3] = Plain(keys::kDel);
  t[4] = Plain(keys::kEnd);
  t[5] = {keys::kPgUp, keys::kCtrlPgUp};
  t[6] = {keys::kPgDn, keys::kCtrlPgDn};
  t[7] = Plain(keys::kHome);  // rxvt
  t[8] = Plain(keys::kEnd);   // rxvt
  for (int n = 11; n <= 15; ++n) t[n] = Plain(keys::F(n - 10));
  for (int n = 17; n <= 21; ++n) t[n] = Plain(keys::F(n - 11));
  t[23] = Plain(keys::F(11));
  t[24] = Plain(keys::F(12));
  return t;
}();

// The final letter of CSI x and SS3 x forms (xterm normal and application cursor keys, rxvt's
// shifted a-d). R is F3 only in the forms a cursor report cannot take (see DecodeCsi).
std::optional<KeyEntry> LetterKey(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return Plain(keys::kUp);
    case 'B':
    case 'b':
      return Plain(keys::kDown);
    case 'C':
    case 'c':
      return Plain(keys::kRight);
    case 'D':
    case 'd':
      return Plain(keys::kLeft);
    case 'H':
      return Plain(keys::kHome);
    case 'F':
      return Plain(keys::kEnd);
    case 'P':
      return Plain(keys::kF1);
    case 'Q':
      return Plain(keys::F(2));
    case 'R':
      return Plain(keys::F(3));
    case 'S':
      return Plain(keys::F(4));
    default:
      return std::nullopt;
  }
}

// SS3 keypad keys in application mode: ESC O j .. y.
int KeypadKey(char final) {
  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // j .. y
  if (final >= 'j' && final <= 'y') return kKeypad[static_cast<size_t>(final - 'j')];
  if (final == 'X') return '=';
  if (final == 'M') return keys::kEnter;
  return 0;
}

// A control byte typed alone. CR and LF stay apart; Ctrl-J, Ctrl-Q and Ctrl-R stand in for
// Ctrl-Enter, Ctrl-Esc and Ctrl-M on terminals that cannot send those.
int ControlByteKey(uint8_t b) {
  switch (b) {
    case 0x08:
    case 0x7F:
      return keys::kBackspace;
    case 0x09:
      return keys::kTab;
    case 0x0A:
      return keys::kCtrlEnter;
    case 0x0D:
      return keys::kEnter;
    case 0x11:
      return keys::kCtrlEsc;
    case 0x12:
      return keys::kCtrlM;
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) return keys::kCtrlA + (b - 1);
  return 0;  // NUL and Ctrl-\ ] ^ _ have no key
}

// A Ctrl-letter reported with the letter itself; the stand-ins apply to these forms as well.
int CtrlLetterKey(char upper) {
  switch (upper) {
    case 'J':
      return keys::kCtrlEnter;
    case 'Q':
      return keys::kCtrlEsc;
    case 'R':
      return keys::kCtrlM;
    default:
      return keys::Ctrl(upper);
  }
}

// The CP437 key of a typed Unicode character; 0 when it has none the procedures could type.
int TextKey(char32_t ch) {
  int code = UnicodeToCp437(ch);
  return code >= 0 && keys::IsPrintable(code) ? code : 0;
}

int WithModifiers(const KeyEntry& e, int modifiers) {
  if (modifiers & kSuperHyperMeta) return 0;
  return (modifiers & kCtrl) ? e.ctrl : e.plain;
}

// Parameters of a CSI or SS3 sequence: numbers separated by ';', each with ':' sub-parameters.
struct Params {
  static constexpr int kMax = 8;
  static constexpr int kMaxSub = 4;
  uint32_t value[kMax][kMaxSub] = {};
  bool given[kMax] = {};
  int count = 0;
  bool malformed = false;

  uint32_t Get(int i, uint32_t fallback, int sub = 0) const {
    return i < count && given[i] && (sub == 0 || value[i][sub] != 0) ? value[i][sub] : fallback;
  }
  // The modifier bits of parameter i (the terminals send 1 + bits; absent means none).
  int Modifiers(int i) const {
    uint32_t m = Get(i, 1);
    return m >= 1 ? static_cast<int>((m - 1) & kModifierMask) : 0;
  }
};

// Reads parameter bytes (0x30-0x3F) from `s` starting at `i`; returns the index after them.
size_t ReadParams(std::string_view s, size_t i, Params& p) {
  int sub = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (p.count < Params::kMax && sub < Params::kMaxSub) {
        uint32_t& v = p.value[p.count][sub];
        if (v < 100000000) v = v * 10 + static_cast<uint32_t>(c - '0');
        p.given[p.count] = true;
      }
      any = true;
    } else if (c == ';') {
      ++p.count;
      sub = 0;
      any = true;
    } else if (c == ':') {
      ++sub;
      any = true;
    } else if (c >= 0x3C && c <= 0x3F) {
      p.malformed = true;  // a private marker after the start
    } else {
      break;
    }
  }
  if (any) ++p.count;
  if (p.count > Params::kMax) p.count = Params::kMax;
  return i;
}

Decoded Key(size_t length, int key) {
  return key != 0 ? Decoded{Decoded::kKey, length, key} : Decoded{Decoded::kNothing, length, 0};
}
Decoded Nothing(size_t length) {
  return {Decoded::kNothing, length, 0};
}
Decoded NeedMore() {
  return {Decoded::kNeedMore, 0, 0};
}
// What an unfinished front becomes: more is awaited, or (when flushing) it is dropped. One that
// outgrew `limit` is dropped too, and the bytes that follow are passed over as `rest` until the
// sequence ends, exactly where it would have ended had it come whole.
Decoded Unfinished(std::string_view s, bool flush, size_t limit, Rest rest) {
  if (flush) return Nothing(s.size());
  if (s.size() > limit) return {Decoded::kNothing, s.size(), 0, rest};
  return NeedMore();
}

Decoded DecodeCsi(std::string_view s, bool flush) {
  // s starts with ESC [
  if (s.size() > 2 && s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (s.size() < 4) return Unfinished(s, flush, kMaxSequence, Rest::kNone);
    char c = s[3];
    return Key(4, c >= 'A' && c <= 'E' ? keys::F(c - 'A' + 1) : 0);
  }
  size_t i = 2;
  char prefix = 0;
  if (i < s.size() && s[i] >= 0x3C && s[i] <= 0x3F) prefix = s[i++];
  Params p;
  i = ReadParams(s, i, p);
  size_t intermediates = 0;
  for (; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '$' && prefix == 0 && intermediates == 0) break;  // rxvt's shifted keys end in $
    if (c < 0x20 || c > 0x2F) break;
    ++intermediates;
  }
  if (i >= s.size()) {
    Rest rest = intermediates != 0 ? Rest::kCsiIntermediates
                : prefix != 0      ? Rest::kCsiMarkedParams
                                   : Rest::kCsiParams;
    return Unfinished(s, flush, kMaxSequence, rest);
  }
  uint8_t final = static_cast<uint8_t>(s[i]);
  size_t length = i + 1;
  bool rxvt_shifted = final == '$' && prefix == 0 && intermediates == 0;
  if (!rxvt_shifted && (final < 0x40 || final > 0x7E)) {
    return Nothing(i);  // broken off by a control byte: drop what came before it
  }
  // Longer than an unfinished sequence may grow: dropped whole, as when it arrives in parts.
  if (i > kMaxSequence) return Nothing(length);
  // Replies (cursor reports, device attributes, keyboard flags CSI ? n u, mode reports) carry a
  // private marker or intermediates; no key does.
  if (prefix != 0 || intermediates != 0 || p.malformed) return Nothing(length);

  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
      uint32_t n = p.Get(0, 0);
      if (final == '~' && n == 27) {  // xterm modifyOtherKeys: CSI 27 ; mods ; code ~
        return Key(length, KeyFromCodePoint(p.Get(2, 0), 0, p.Modifiers(1)));
      }
      if (n >= kTildeKeys.size() || kTildeKeys[n].plain == 0) return Nothing(length);
      int modifiers = final == '~' ? p.Modifiers(1) : (final == '$' ? kShift : kCtrl);
      return Key(length, WithModifiers(kTildeKeys[n], modifiers));
    }
    case 'u':  // kitty: CSI code[:shifted] ; mods u
      return Key(length, KeyFromCodePoint(p.Get(0, 0), p.Get(0, 0, 1), p.Modifiers(1)));
    case 'Z':
      return Key(length, keys::kShiftTab);
    case 'R':
      // CSI row ; col R is a cursor report; only the bare form and CSI 1 ; mods R are F3.
      if (p.count != 0 &&
          !(p.count == 2 && p.Get(0, 0) == 1 && p.Get(1, 0) >= 2 && p.Get(1, 0) <= 16)) {
        return Nothing(length);
      }
      break;
    default:
      break;
  }
  if (auto e = LetterKey(static_cast<char>(final))) {
    return Key(length, WithModifiers(*e, p.Modifiers(1)));
  }
  return Nothing(length);  // focus reports, mouse reports, anything else
}

Decoded DecodeSs3(std::string_view s, bool flush) {
  // s starts with ESC O; some terminals put a modifier between O and the final byte.
  Params p;
  size_t i = ReadParams(s, 2, p);
  if (i >= s.size()) return Unfinished(s, flush, kMaxSequence, Rest::kSs3Params);
  uint8_t final = static_cast<uint8_t>(s[i]);
  if (final < 0x40 || final > 0x7E) return Nothing(i);
  size_t length = i + 1;
  if (i > kMaxSequence) return Nothing(length);
  int modifiers = p.count > 0 ? p.Modifiers(p.count - 1) : 0;
  if (auto e = LetterKey(static_cast<char>(final))) {
    return Key(length, WithModifiers(*e, modifiers));
  }
  return Key(length, KeypadKey(static_cast<char>(final)));
}

// OSC, DCS and APC strings (replies to queries) end in BEL or ESC \.
Decoded DecodeControlString(std::string_view s, bool flush) {
  bool osc = s[1] == ']';
  for (size_t i = 2; i < s.size(); ++i) {
    if (osc && s[i] == '\a') return Nothing(i + 1);
    if (s[i] == 0x1B && i + 1 < s.size() && s[i + 1] == '\\') return Nothing(i + 2);
  }
  bool esc = s.size() > 2 && s.back() == 0x1B;
  Rest rest = osc ? (esc ? Rest::kOscStringEsc : Rest::kOscString)
                  : (esc ? Rest::kControlStringEsc : Rest::kControlString);
  return Unfinished(s, flush, kMaxString, rest);
}

Decoded DecodeEscape(std::string_view s, bool flush) {
  if (s.size() < 2) return flush ? Key(1, keys::kEsc) : NeedMore();
  switch (s[1]) {
    case '[':
      return DecodeCsi(s, flush);
    case 'O':
      return DecodeSs3(s, flush);
    case ']':
    case 'P':
    case '_':
      return DecodeControlString(s, flush);
    default:
      return Key(1, keys::kEsc);  // Esc typed just before another key
  }
}

Decoded DecodeUtf8(std::string_view s, bool flush) {
  uint8_t lead = static_cast<uint8_t>(s[0]);
  size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || lead > 0xF4) return Nothing(1);
  char32_t ch = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return flush ? Nothing(s.size()) : NeedMore();
    uint8_t c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) != 0x80) return Nothing(i);
    ch = (ch << 6) | (c & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLeast[n] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return Nothing(n);
  return Key(n, TextKey(ch));
}

}  // namespace

int KeyFromCodePoint(uint32_t code, uint32_t shifted, int modifiers) {
  if (modifiers & kSuperHyperMeta) return 0;
  bool ctrl = modifiers & kCtrl;
  bool shift = modifiers & kShift;
  bool alt = modifiers & kAlt;
  switch (code) {
    case 13:
    case 57414:  // kitty's keypad Enter
      return ctrl ? keys::kCtrlEnter : keys::kEnter;
    case 27:
      return ctrl ? keys::kCtrlEsc : keys::kEsc;
    case 9:
      return shift ? keys::kShiftTab : keys::kTab;
    case 8:
    case 127:
      return keys::kBackspace;
    default:
      break;
  }
  if (code >= 57399 && code <= 57415) {  // kitty's keypad digits and operators
    static constexpr std::string_view kKeypad = "0123456789./*-+\r=";
    code = static_cast<uint8_t>(kKeypad[code - 57399]);
  }
  bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  if (ctrl) {
    if (!letter || alt) return 0;
    return CtrlLetterKey(static_cast<char>(code & ~0x20u));
  }
  if (alt || code < 32 || code == 127) return 0;
  if (shift) {
    if (shifted != 0) {
      code = shifted;
    } else if (code >= 'a' && code <= 'z') {
      code -= 32;
    }
  }
  return code <= 0x10FFFF ? TextKey(static_cast<char32_t>(code)) : 0;
}

Decoded DecodeFront(std::string_view bytes, bool flush) {
  if (bytes.empty()) return NeedMore();
  uint8_t b = static_cast<uint8_t>(bytes[0]);
  if (b == 0x1B) return DecodeEscape(bytes, flush);
  if (b < 0x20 || b == 0x7F) return Key(1, ControlByteKey(b));
  if (b < 0x80) return Key(1, b);
  return DecodeUtf8(bytes, flush);
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ms) {
  held_.append(bytes);
  last_feed_ms_ = now_ms;
  Decode(false);
}

void KeyDecoder::Decode(bool flush) {
  size_t pos = SkipRest(0);
  while (pos < held_.size()) {
    Decoded d = DecodeFront(std::string_view(held_).substr(pos), flush);
    if (d.status == Decoded::kNeedMore) break;
    if (d.status == Decoded::kKey) ready_.push_back(d.key);
    pos += d.length > 0 ? d.length : 1;
    rest_ = d.rest;
    pos = SkipRest(pos);
  }
  held_.erase(0, pos);
}

size_t KeyDecoder::SkipRest(size_t pos) {
  auto in = [](uint8_t c, int lo, int hi) { return c >= lo && c <= hi; };
  while (rest_ != Rest::kNone && pos < held_.size()) {
    uint8_t c = static_cast<uint8_t>(held_[pos]);
    switch (rest_) {
      case Rest::kCsiParams:
      case Rest::kCsiMarkedParams:
      case Rest::kSs3Params:
        if (in(c, 0x30, 0x3F)) break;
        if (rest_ == Rest::kCsiParams && c == '$') {  // rxvt's final
          rest_ = Rest::kNone;
          break;
        }
        if (rest_ != Rest::kSs3Params && in(c, 0x20, 0x2F)) {
          rest_ = Rest::kCsiIntermediates;
          break;
        }
        rest_ = Rest::kNone;
        if (!in(c, 0x40, 0x7E)) return pos;  // broken off: the byte is decoded anew
        break;
      case Rest::kCsiIntermediates:
        if (in(c, 0x20, 0x2F)) break;
        rest_ = Rest::kNone;
        if (!in(c, 0x40, 0x7E)) return pos;
        break;
      case Rest::kOscString:
      case Rest::kOscStringEsc:
      case Rest::kControlString:
      case Rest::kControlStringEsc: {
        bool osc = rest_ == Rest::kOscString || rest_ == Rest::kOscStringEsc;
        bool after_esc = rest_ == Rest::kOscStringEsc || rest_ == Rest::kControlStringEsc;
        if ((after_esc && c == '\\') || (osc && c == '\a')) {
          rest_ = Rest::kNone;
          break;
        }
        bool esc = c == 0x1B;
        rest_ = osc ? (esc ? Rest::kOscStringEsc : Rest::kOscString)
                    : (esc ? Rest::kControlStringEsc : Rest::kControlString);
        break;
      }
      case Rest::kNone:
        break;
    }
    ++pos;
  }
  return pos;
}

int KeyDecoder::DecideAfterMs() const {
  // Only the unfinished front is ever held, so a held Esc alone is a lone Esc.
  return held_ == "\x1b" && rest_ == Rest::kNone ? kEscWaitMs : kSequenceWaitMs;
}

void KeyDecoder::Settle(int64_t now_ms) {
  // Time decides what stays unfinished, the rest of an over-long sequence included.
  if ((!held_.empty() || rest_ != Rest::kNone) && now_ms - last_feed_ms_ >= DecideAfterMs()) {
    Decode(true);
    rest_ = Rest::kNone;
  }
}

int KeyDecoder::Next(int64_t now_ms) {
  Settle(now_ms);
  if (ready_.empty()) return 0;
  int key = ready_.front();
  ready_.pop_front();
  return key;
}

int KeyDecoder::Peek(int64_t now_ms) {
  Settle(now_ms);
  return ready_.empty() ? 0 : ready_.front();
}

int KeyDecoder::WaitMs(int64_t now_ms) const {
  if (held_.empty() && rest_ == Rest::kNone) return -1;
  int64_t left = last_feed_ms_ + DecideAfterMs() - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

void KeyDecoder::Reset() {
  held_.clear();
  ready_.clear();
  rest_ = Rest::kNone;
}

}  // namespace kestrand::terminal
