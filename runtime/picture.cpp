// Formatting and typing rules of pictures.
#include "runtime/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/fields.h"

namespace kestrand {

namespace {

// The figures of a report and a sheet: a few digits and at most two decimals. Such a value
// times 10^decimals is exact in a long double, so rounding it half to even is what printf's
// "%.*f" does on the exact binary value. 0 when the value is not one of them.
size_t SmallNumberInto(char* out, double value, int decimals) {
  if (decimals < 0 || decimals > 2 || !(std::fabs(value) < 1e15)) return 0;
  uint64_t whole = 0, units = 0;
  if (!ScaledMagnitude(value, decimals, &whole, &units)) return 0;
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0 || n <= static_cast<size_t>(decimals));
  size_t at = 0;
  if (std::signbit(value)) out[at++] = '-';
  while (n > 0) {
    if (static_cast<int>(n) == decimals) out[at++] = '.';
    out[at++] = digits[--n];
  }
  return at;
}

}  // namespace

size_t NumberInto(char* out, double value, int decimals) {
  // to_chars writes what printf's "%.*f" writes, without its locale and format parsing (a sheet
  // shows a few hundred numbers); printf keeps what to_chars leaves: infinities, NaN and numbers
  // too long for the buffer, which printf cuts.
  constexpr size_t kRoom = kNumberRoom;
  std::to_chars_result r{out, std::errc::value_too_large};
  if (size_t small = SmallNumberInto(out, value, decimals); small > 0)
    r = {out + small, std::errc()};
  else if (std::isfinite(value) && decimals >= 0)
    r = std::to_chars(out, out + kRoom - 1, value, std::chars_format::fixed, decimals);
  size_t n;
  if (r.ec == std::errc()) {
    n = static_cast<size_t>(r.ptr - out);
  } else {
    std::snprintf(out, kRoom, "%.*f", decimals, value);
    n = std::strlen(out);
  }
  // A negative zero shows no sign.
  if (n > 0 && out[0] == '-' &&
      std::string_view(out, n).find_first_not_of("-0.") == std::string_view::npos) {
    std::memmove(out, out + 1, n - 1);
    --n;
  }
  return n;
}

std::string NumberText(double value, int decimals) {
  char buf[kNumberRoom];
  return std::string(buf, NumberInto(buf, value, decimals));
}

double ParseNumber(std::string_view text) {
  std::string s(text);
  const char* p = s.c_str();
  while (*p == ' ') ++p;
  std::string digits;
  for (const char* q = p; *q; ++q)
    if (*q != ',') digits += *q;
  char* end = nullptr;
  double v = std::strtod(digits.c_str(), &end);
  if (end == digits.c_str() || std::isnan(v) || std::isinf(v)) return 0;
  return v;
}

std::string GroupedNumber(long long value) {
  bool negative = value < 0;
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                  : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(v);
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return negative ? "-" + out : out;
}

namespace {

// `s` right-aligned in the `w` bytes at `out`, or '#' in every place when it does not fit.
void RightAligned(char* out, size_t w, std::string_view s) {
  if (s.size() > w) {
    std::memset(out, '#', w);
    return;
  }
  std::memset(out, ' ', w - s.size());
  std::memcpy(out + (w - s.size()), s.data(), s.size());
}

}  // namespace

std::string Picture::Format(std::string_view text) const {
  std::string s(static_cast<size_t>(width), ' ');
  FormatInto(s.data(), text);
  return s;
}

std::string Picture::Format(double number) const {
  std::string s(static_cast<size_t>(width), ' ');
  FormatInto(s.data(), number);
  return s;
}

void Picture::FormatInto(char* out, std::string_view text) const {
  if (kind == Kind::kNumber) return FormatInto(out, ParseNumber(text));
  const size_t w = static_cast<size_t>(width);
  const size_t n = std::min(text.size(), w);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', w - n);
}

void Picture::FormatInto(char* out, double number) const {
  const size_t w = static_cast<size_t>(width);
  if (blank_zero && number == 0) {
    std::memset(out, ' ', w);
    return;
  }
  if (commas) {
    double scale = std::pow(10.0, decimals);
    const double units = std::fabs(number) * scale;
    // Beyond a long long no picture has the room, and the conversion would be undefined.
    if (!(units < 9e18)) {
      std::memset(out, '#', w);
      return;
    }
    long long whole = RoundHalfEven(units);
    long long ip = whole / static_cast<long long>(scale);
    std::string s = GroupedNumber(ip);
    if (decimals > 0) {
      std::string frac = std::to_string(whole % static_cast<long long>(scale));
      frac.insert(0, static_cast<size_t>(decimals) - frac.size(), '0');
      s += "." + frac;
    }
    if (number < 0 && whole != 0) s = "-" + s;
    return RightAligned(out, w, s);
  }
  char buf[kNumberRoom];
  RightAligned(out, w, std::string_view(buf, NumberInto(buf, number, decimals)));
}

bool Picture::Accepts(char ch, std::string_view typed, size_t pos) const {
  if (static_cast<int>(pos) >= width) return false;
  if (kind == Kind::kText) return static_cast<unsigned char>(ch) >= 32;
  if (!(ch >= '0' && ch <= '9') && ch != '.' && ch != '-') return false;
  std::string text(typed);
  text.insert(std::min(pos, text.size()), 1, ch);
  if (static_cast<int>(text.size()) > width) return false;
  // The result must still be a number that fits the picture: an optional leading minus, digits,
  // and at most one point followed by no more than `decimals` digits, with room left for them.
  size_t minus = text.find('-');
  if (minus != std::string::npos && (!sign || minus != 0 || text.find('-', 1) != std::string::npos))
    return false;
  size_t point = text.find('.');
  if (point != std::string::npos &&
      (decimals == 0 || text.find('.', point + 1) != std::string::npos))
    return false;
  int whole = 0, fraction = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    (point != std::string::npos && i > point ? fraction : whole) += 1;
  }
  int room = width - (decimals > 0 ? decimals + 1 : 0) - (minus != std::string::npos ? 1 : 0);
  return fraction <= decimals && whole <= room;
}

}  // namespace kestrand
