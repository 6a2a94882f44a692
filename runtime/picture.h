// Pictures: how a field or report value is shown and what may be typed into it.
#pragma once

#include <string>
#include <string_view>

namespace kestrand {

struct Picture {
  enum class Kind : unsigned char { kText, kNumber };
  Kind kind = Kind::kText;
  int width = 0;            // characters shown
  int decimals = 0;         // numbers: digits after the point
  bool sign = false;        // numbers: a minus sign may be typed and shown
  bool upper = false;       // text: letters converted to capitals as typed
  bool commas = false;      // numbers: thousands separated by commas
  bool blank_zero = false;  // numbers: zero shows as blanks

  static Picture Text(int width, bool upper = false) {
    Picture p;
    p.kind = Kind::kText;
    p.width = width;
    p.upper = upper;
    return p;
  }
  // `width` counts every character shown, the point and the sign included ("number, 4 wide with
  // 1 decimal" is Number(4, 1)); "number, 2 digits" is Number(2).
  static Picture Number(int width, int decimals = 0, bool sign = false) {
    Picture p;
    p.kind = Kind::kNumber;
    p.width = width;
    p.decimals = decimals;
    p.sign = sign;
    return p;
  }

  // The value as shown: text cut or padded to the width; numbers right-aligned in the width, or
  // '#' in every place when the number does not fit.
  std::string Format(std::string_view text) const;
  std::string Format(double number) const;
  // The same, written over exactly `width` bytes at `out` (a report line or a sheet being
  // filled), without a string of its own.
  void FormatInto(char* out, std::string_view text) const;
  void FormatInto(char* out, double number) const;
  // Whether `ch` may be put at position `pos` (0-based) of `typed`, the value as it stands
  // without the character the new one replaces: text takes any character inside the width;
  // numbers take digits, one point (when there are decimals) and a leading minus (when signed),
  // as long as the result still fits the width with its decimals.
  bool Accepts(char ch, std::string_view typed, size_t pos) const;
};

// A number in plain notation with `decimals` places ("12.5", "0", "-3.0").
std::string NumberText(double value, int decimals);
// The same into `out` (room for kNumberRoom bytes); returns its length.
inline constexpr size_t kNumberRoom = 64;
size_t NumberInto(char* out, double value, int decimals);
// Parses a number typed or stored as text; blanks and anything unparsable give 0.
double ParseNumber(std::string_view text);
// A whole number with comma thousands separators and no leading blanks ("1,234").
std::string GroupedNumber(long long value);

}  // namespace kestrand
