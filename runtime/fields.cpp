// Packed decimals, rounding and the generic field access used by the record services and tools.
#include "runtime/fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kestrand {
namespace {

// Powers of ten a field can need (up to 18 digits), looked up rather than multiplied out: every
// store and every recalculated value asks for them.
constexpr long double kPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                   1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                   1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};

long double Pow10(int n) {
  if (n >= 0 && n < static_cast<int>(std::size(kPowers))) return kPowers[n];
  long double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The value in units of the last decimal, rounded half to even on the exact binary value and
// clamped to the field's digits. A long double holds a double times 10^f exactly for f <= 2, so
// no rounding happens before the one we want.
long long ScaledRound(double value, int digits, int decimals) {
  if (std::isnan(value)) return 0;
  // The fields' decimals, worked out exactly on the double's bits.
  static constexpr long long kLimits[] = {0,
                                          9,
                                          99,
                                          999,
                                          9999,
                                          99999,
                                          999999,
                                          9999999,
                                          99999999,
                                          999999999,
                                          9999999999,
                                          99999999999,
                                          999999999999,
                                          9999999999999,
                                          99999999999999,
                                          999999999999999,
                                          9999999999999999,
                                          99999999999999999,
                                          999999999999999999};
  uint64_t whole = 0, rounded = 0;
  if (digits >= 0 && digits < static_cast<int>(std::size(kLimits)) && decimals >= 0 &&
      decimals <= 2 && std::isfinite(value) && ScaledMagnitude(value, decimals, &whole, &rounded)) {
    const long long limit = kLimits[digits];
    const bool negative = std::signbit(value);
    if (whole >= static_cast<uint64_t>(limit)) return negative ? -limit : limit;
    return negative ? -static_cast<long long>(rounded) : static_cast<long long>(rounded);
  }
  long long limit = static_cast<long long>(Pow10(digits)) - 1;
  long double scaled = static_cast<long double>(value) * Pow10(decimals);
  if (scaled >= static_cast<long double>(limit)) return limit;
  if (scaled <= -static_cast<long double>(limit)) return -limit;
  return RoundHalfEven(scaled);
}

// A whole number of units of the last decimal as the double it stands for: the long double
// quotient rounded to a double. Below 2^53 units and for up to two decimals that is the double
// quotient itself, which is far cheaper: a second rounding could differ only where the quotient's
// bits after the double's 53 held a run of ten equal bits, and tenths and hundredths repeat
// patterns whose runs are at most four long.
double FromScaled(long long scaled, int decimals) {
  static constexpr double kTens[] = {1, 10, 100};
  constexpr long long kExact = 1LL << 53;
  if (decimals >= 0 && decimals <= 2 && scaled > -kExact && scaled < kExact)
    return static_cast<double>(scaled) / kTens[decimals];
  return static_cast<double>(scaled / Pow10(decimals));
}

}  // namespace

double RoundDecimal(double value, int digits, int decimals) {
  return FromScaled(ScaledRound(value, digits, decimals), decimals);
}

void PackDecimal(double value, int digits, int decimals, uint8_t* out, size_t size) {
  long long v = ScaledRound(value, digits, decimals);
  bool negative = v < 0;
  if (negative) v = -v;
  // Digits fill the nibbles from the last one backwards.
  size_t nibbles = 1 + 2 * (size - 1);
  for (size_t i = 0; i < size; ++i) out[i] = 0;
  // 12.5 with 3 digits and 1 decimal is 125: 5 goes to the low half of out[1], 2 to its high half
  // and 1 to out[0], giving 01 25, or 81 25 for -12.5. With an even digit count one nibble is left
  // over and out[0] holds digit 0.
  for (size_t n = nibbles; n-- > 0;) {
    int d = static_cast<int>(v % 10);
    v /= 10;
    if (n == 0) {
      out[0] |= static_cast<uint8_t>(d);
    } else {
      size_t byte = (n + 1) / 2;
      bool high = (n % 2) == 1;
      out[byte] |= static_cast<uint8_t>(high ? d << 4 : d);
    }
  }
  if (negative) out[0] |= 0x80;
}

long long UnpackScaled(const uint8_t* in, size_t size) {
  long long v = 0;
  for (size_t i = 0; i < size; ++i) {
    int hi = in[i] >> 4, lo = in[i] & 15;
    // The first byte's high nibble holds the sign, not a digit, so it is skipped.
    if (i > 0) v = v * 10 + (hi > 9 ? 9 : hi);
    v = v * 10 + (lo > 9 ? 9 : lo);
  }
  return (in[0] & 0x80) ? -v : v;
}

double UnpackDecimal(const uint8_t* in, size_t size, int decimals) {
  // A negative zero (sign bit over zero digits) reads as plain zero.
  const long long scaled = UnpackScaled(in, size);
  if (decimals == 0) return static_cast<double>(scaled);
  return FromScaled(scaled, decimals);
}

// A byte 1A after the first fails here, while UnpackScaled would read it as 19.
bool ValidPackedDecimal(const uint8_t* in, size_t size) {
  if ((in[0] & 0x70) != 0 || (in[0] & 15) > 9) return false;
  for (size_t i = 1; i < size; ++i)
    if ((in[i] >> 4) > 9 || (in[i] & 15) > 9) return false;
  return true;
}

// The range is tested first because converting an out-of-range double to an integer is undefined;
// 255.9 gives 255 and -0.5 gives 0.
Byte& Byte::operator=(double v) {
  if (std::isnan(v) || v <= 0) {
    bytes[0] = 0;
  } else if (v >= 255) {
    bytes[0] = 255;
  } else {
    bytes[0] = static_cast<uint8_t>(std::trunc(v));
  }
  return *this;
}

Short& Short::operator=(double v) {
  int16_t s;
  if (std::isnan(v)) {
    s = 0;
  } else if (v >= 32767) {
    s = 32767;
  } else if (v <= -32768) {
    s = -32768;
  } else {
    s = static_cast<int16_t>(std::trunc(v));
  }
  // Going through unsigned keeps the bit pattern for the split: -2 becomes FFFE, stored as FE FF.
  auto u = static_cast<uint16_t>(s);
  bytes[0] = static_cast<uint8_t>(u & 0xFF);
  bytes[1] = static_cast<uint8_t>(u >> 8);
  return *this;
}

namespace {
// `k` must lie between 1 and f.count, which is not checked here: offset 10, size 2 and k 3 give
// byte 14.
uint8_t* Element(const FieldInfo& f, uint8_t* record, int k) {
  return record + f.offset + static_cast<size_t>(k - 1) * f.size;
}
const uint8_t* Element(const FieldInfo& f, const uint8_t* record, int k) {
  return record + f.offset + static_cast<size_t>(k - 1) * f.size;
}
}  // namespace

double FieldNumber(const FieldInfo& f, const uint8_t* record, int k) {
  const uint8_t* p = Element(f, record, k);
  switch (f.kind) {
    case FieldKind::kString:
      return 0;
    case FieldKind::kDecimal:
      return UnpackDecimal(p, f.size, f.decimals);
    case FieldKind::kByte:
      return p[0];
    case FieldKind::kShort:
      return static_cast<int16_t>(p[0] | (p[1] << 8));
  }
  return 0;
}

void SetFieldNumber(const FieldInfo& f, uint8_t* record, double v, int k) {
  uint8_t* p = Element(f, record, k);
  switch (f.kind) {
    case FieldKind::kString:
      break;
    case FieldKind::kDecimal:
      PackDecimal(v, f.digits, f.decimals, p, f.size);
      break;
    case FieldKind::kByte:
      reinterpret_cast<Byte*>(p)->operator=(v);
      break;
    case FieldKind::kShort:
      reinterpret_cast<Short*>(p)->operator=(v);
      break;
  }
}

std::string FieldText(const FieldInfo& f, const uint8_t* record, int k) {
  const uint8_t* p = Element(f, record, k);
  if (f.kind == FieldKind::kString) {
    size_t n = f.size;
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  char buf[64];
  int decimals = f.kind == FieldKind::kDecimal ? f.decimals : 0;
  std::snprintf(buf, sizeof buf, "%.*f", decimals, FieldNumber(f, record, k));
  if (buf[0] == '-' && std::strtod(buf, nullptr) == 0) return std::string(buf + 1);
  return buf;
}

bool SetFieldText(const FieldInfo& f, uint8_t* record, std::string_view text, int k) {
  uint8_t* p = Element(f, record, k);
  if (f.kind == FieldKind::kString) {
    size_t n = text.size() < f.size ? text.size() : f.size;
    // The size test keeps an empty view's possibly null pointer out of memcpy; `text` must not
    // overlap the field.
    if (n > 0) std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', f.size - n);
    return true;
  }
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  if (b == std::string_view::npos) {
    SetFieldNumber(f, record, 0, k);
    return true;
  }
  // strtod needs a terminating zero, which a view does not promise.
  std::string s(text.substr(b, e - b + 1));
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Anything left over after the number refuses the whole text, so 12X fails before the record is
  // touched; an infinity is accepted and saturates in SetFieldNumber.
  if (end == s.c_str() || *end != '\0' || std::isnan(v)) return false;
  SetFieldNumber(f, record, v, k);
  return true;
}

void ClearField(const FieldInfo& f, uint8_t* record) {
  size_t total = static_cast<size_t>(f.size) * f.count;
  if (f.kind == FieldKind::kString) {
    std::memset(record + f.offset, ' ', total);
  } else {
    std::memset(record + f.offset, 0, total);
  }
}

void SetFieldLowest(const FieldInfo& f, uint8_t* record) {
  if (f.kind == FieldKind::kString) {
    ClearField(f, record);
    return;
  }
  // -1e300 is below the range of each numeric kind, so saturation yields the minimum: 0 for a
  // byte, -32768 for a short, all nines with the sign set for a decimal.
  for (int k = 1; k <= f.count; ++k) SetFieldNumber(f, record, -1e300, k);
}

void SetFieldHighest(const FieldInfo& f, uint8_t* record) {
  if (f.kind == FieldKind::kString) {
    std::memset(record + f.offset, 0xFF, static_cast<size_t>(f.size) * f.count);
    return;
  }
  for (int k = 1; k <= f.count; ++k) SetFieldNumber(f, record, 1e300, k);
}

}  // namespace kestrand
