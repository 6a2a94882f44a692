// Formatting and typing rules of pictures.
#include "runtime/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrand {

std::string NumberText(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s(buf);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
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

std::string Picture::Format(std::string_view text) const {
  if (kind == Kind::kNumber) return Format(ParseNumber(text));
  std::string s(text.substr(0, static_cast<size_t>(width)));
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

std::string Picture::Format(double number) const {
  std::string s;
  if (blank_zero && number == 0) return std::string(static_cast<size_t>(width), ' ');
  if (commas) {
    double scale = std::pow(10.0, decimals);
    long long whole = static_cast<long long>(std::nearbyint(std::fabs(number) * scale));
    long long ip = whole / static_cast<long long>(scale);
    s = GroupedNumber(ip);
    if (decimals > 0) {
      std::string frac = std::to_string(whole % static_cast<long long>(scale));
      frac.insert(0, static_cast<size_t>(decimals) - frac.size(), '0');
      s += "." + frac;
    }
    if (number < 0 && whole != 0) s = "-" + s;
  } else {
    s = NumberText(number, decimals);
  }
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '#');
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

bool Picture::Accepts(char ch, std::string_view typed, size_t pos) const {
  if (static_cast<int>(pos) >= width) return false;
  if (kind == Kind::kText) return static_cast<unsigned char>(ch) >= 32;
  if (ch >= '0' && ch <= '9') return true;
  if (ch == '.') return decimals > 0 && typed.find('.') == std::string_view::npos;
  if (ch == '-') return sign && pos == 0 && typed.find('-') == std::string_view::npos;
  return false;
}

}  // namespace kestrand
