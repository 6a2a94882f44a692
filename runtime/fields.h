// Field types of the record buffers: each type is its own byte image (alignment 1), so a record
// struct built from them has exactly the length and offsets of the file layout.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrand {

// Rounds to `decimals` places, to nearest with an exact half to the even digit, on the exact
// binary value of `value` (so 0.35, held slightly below 0.35, gives 0.3), then clamps to
// +-(10^digits - 1) / 10^decimals. NaN gives 0.
double RoundDecimal(double value, int digits, int decimals);
// The magnitude of `value` times 10^decimals (decimals 0 to 2, `value` finite) on its exact
// binary value, in whole numbers: its whole part and the nearest, an exact half to the even one.
// Worked out on the bits of the double, so no floating-point conversion or environment is
// involved. False for values of 2^53 or more (the caller works those out otherwise).
inline bool ScaledMagnitude(double value, int decimals, uint64_t* whole, uint64_t* rounded) {
  static constexpr uint64_t kTen[] = {1, 10, 100};
  const auto bits = std::bit_cast<uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;  // subnormal: m × 2^-1074
  if (biased != 0) {
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  m *= kTen[decimals];  // below 2^60
  if (e >= 0) {
    if (e > 0) return false;
    *whole = *rounded = m;
    return true;
  }
  const int s = -e;
  if (s >= 62) {  // below one half
    *whole = *rounded = 0;
    return true;
  }
  const uint64_t q = m >> s, rem = m & ((uint64_t{1} << s) - 1), half = uint64_t{1} << (s - 1);
  *whole = q;
  *rounded = q + ((rem > half || (rem == half && (q & 1) != 0)) ? 1 : 0);
  return true;
}

// `x` to the nearest whole number, an exact half to the even one; `x` within +-2^63.
inline long long RoundHalfEven(long double x) {
  // The whole part and the fraction are both exact in a long double below 2^63, so comparing the
  // fraction with one half decides as rounding to nearest would, without the floating-point
  // environment that nearbyintl saves and restores on every call.
  const auto whole = static_cast<long long>(x);  // towards zero
  const long double fraction = x - static_cast<long double>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (whole & 1) != 0)) return whole + 1;
  if (fraction < -0.5L || (fraction == -0.5L && (whole & 1) != 0)) return whole - 1;
  return whole;
}

// Division for the procedures' arithmetic: x / 0 is 0.
inline double Divide(double x, double y) {
  return y == 0 ? 0.0 : x / y;
}

// Packed decimal storage: sign in the top bit of the first byte, one digit in its low nibble,
// then two digits a byte. `size` = digits / 2 + 1.
void PackDecimal(double value, int digits, int decimals, uint8_t* out, size_t size);
// Decoding never fails: a nibble above 9 counts as 9, so a damaged byte gives a value in range.
double UnpackDecimal(const uint8_t* in, size_t size, int decimals);
// The same value as a whole number of units of the last decimal.
long long UnpackScaled(const uint8_t* in, size_t size);
// True when every nibble is a digit and the three bits after the sign are clear.
bool ValidPackedDecimal(const uint8_t* in, size_t size);

// STRING(n): n bytes of text padded on the right with spaces.
template <size_t N>
struct String {
  static constexpr size_t kSize = N;
  char bytes[N];

  // A string holding `s`, padded or cut to N (blank by default).
  static String Of(std::string_view s = {}) {
    String r;
    r = s;
    return r;
  }

  String& operator=(std::string_view s) {
    size_t n = s.size() < N ? s.size() : N;
    // `s` may be a view into these very bytes (a string shifted within itself).
    if (n > 0) std::memmove(bytes, s.data(), n);
    std::memset(bytes + n, ' ', N - n);
    return *this;
  }
  template <size_t M>
  String& operator=(const String<M>& other) {
    return *this = other.view();
  }
  String() = default;
  String(const String&) = default;
  String& operator=(const String&) = default;

  std::string_view view() const { return std::string_view(bytes, N); }
  std::string str() const { return std::string(bytes, N); }
  // The text without its trailing blanks.
  std::string trimmed() const {
    size_t n = N;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return std::string(bytes, n);
  }
  bool blank() const {
    for (char c : bytes)
      if (c != ' ') return false;
    return true;
  }
  void clear() { std::memset(bytes, ' ', N); }
  // Equal when `s`, padded or cut to N, has the same bytes.
  bool operator==(std::string_view s) const {
    for (size_t i = 0; i < N; ++i) {
      char c = i < s.size() ? s[i] : ' ';
      if (bytes[i] != c) return false;
    }
    return s.size() <= N || s.substr(N).find_first_not_of(' ') == std::string_view::npos;
  }
  bool operator==(const char* s) const { return *this == std::string_view(s); }
  template <size_t M>
  bool operator==(const String<M>& other) const {
    return *this == other.view();
  }
};

// DECIMAL(i,f): i digits before the point and f after it, packed.
template <int I, int F>
struct Decimal {
  static constexpr int kDigits = I + F;
  static constexpr int kDecimals = F;
  static constexpr size_t kSize = (I + F) / 2 + 1;
  uint8_t bytes[kSize];

  Decimal& operator=(double v) {
    PackDecimal(v, kDigits, kDecimals, bytes, kSize);
    return *this;
  }
  Decimal() = default;
  Decimal(const Decimal&) = default;
  Decimal& operator=(const Decimal&) = default;
  operator double() const { return UnpackDecimal(bytes, kSize, kDecimals); }
  double value() const { return *this; }
  // The stored value as a whole number of units of the last decimal (12.5 with one decimal: 125).
  long long scaled() const;
  void clear() { *this = 0.0; }
};

// BYTE: unsigned 8 bits. A store keeps the whole part (fraction dropped) and saturates at 0
// and 255.
struct Byte {
  static constexpr size_t kSize = 1;
  uint8_t bytes[1];
  Byte& operator=(double v);
  Byte() = default;
  Byte(const Byte&) = default;
  Byte& operator=(const Byte&) = default;
  operator int() const { return bytes[0]; }
  void clear() { bytes[0] = 0; }
};

// SHORT: signed 16 bits, little-endian. A store keeps the whole part (fraction dropped) and
// saturates at -32768 and 32767.
struct Short {
  static constexpr size_t kSize = 2;
  uint8_t bytes[2];
  Short& operator=(double v);
  Short() = default;
  Short(const Short&) = default;
  Short& operator=(const Short&) = default;
  operator int() const { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }
  void clear() { bytes[0] = bytes[1] = 0; }
};

// An array field: N consecutive elements, numbered from 1.
template <class T, size_t N>
struct Array {
  static constexpr size_t kCount = N;
  T items[N];
  T& operator[](size_t k) {
    assert(k >= 1 && k <= N);
    return items[k - 1];
  }
  const T& operator[](size_t k) const {
    assert(k >= 1 && k <= N);
    return items[k - 1];
  }
};

template <int I, int F>
long long Decimal<I, F>::scaled() const {
  return UnpackScaled(bytes, kSize);
}

// ---- Field descriptions, for the generic services (layout checks, keys, CSV, messages). ----

enum class FieldKind : uint8_t { kString, kDecimal, kByte, kShort };

struct FieldInfo {
  const char* name;  // the field name without prefix, e.g. "TONNAGE"
  FieldKind kind;
  uint16_t offset;   // byte offset of the first element
  uint16_t size;     // bytes of one element
  uint8_t digits;    // decimals: i + f
  uint8_t decimals;  // decimals: f
  uint16_t count;    // array elements (1 for a plain field)
};

template <class T>
struct FieldTraits;
template <size_t N>
struct FieldTraits<String<N>> {
  static constexpr FieldKind kKind = FieldKind::kString;
  static constexpr int kDigits = 0, kDecimals = 0, kCount = 1;
  static constexpr size_t kElementSize = N;
};
template <int I, int F>
struct FieldTraits<Decimal<I, F>> {
  static constexpr FieldKind kKind = FieldKind::kDecimal;
  static constexpr int kDigits = I + F, kDecimals = F, kCount = 1;
  static constexpr size_t kElementSize = Decimal<I, F>::kSize;
};
template <>
struct FieldTraits<Byte> {
  static constexpr FieldKind kKind = FieldKind::kByte;
  static constexpr int kDigits = 0, kDecimals = 0, kCount = 1;
  static constexpr size_t kElementSize = 1;
};
template <>
struct FieldTraits<Short> {
  static constexpr FieldKind kKind = FieldKind::kShort;
  static constexpr int kDigits = 0, kDecimals = 0, kCount = 1;
  static constexpr size_t kElementSize = 2;
};
template <class T, size_t N>
struct FieldTraits<Array<T, N>> {
  static constexpr FieldKind kKind = FieldTraits<T>::kKind;
  static constexpr int kDigits = FieldTraits<T>::kDigits;
  static constexpr int kDecimals = FieldTraits<T>::kDecimals;
  static constexpr int kCount = N;
  static constexpr size_t kElementSize = FieldTraits<T>::kElementSize;
};

// Reads element `k` (1-based) of a field from a record image as a number (strings: 0).
double FieldNumber(const FieldInfo& f, const uint8_t* record, int k = 1);
// Writes a number into element `k` of a field (rounded and saturated as the type does).
void SetFieldNumber(const FieldInfo& f, uint8_t* record, double v, int k = 1);
// Text of element `k`: a string's bytes without trailing blanks, a number in plain notation
// with the field's decimals ("12.5", "-3", "0.0").
std::string FieldText(const FieldInfo& f, const uint8_t* record, int k = 1);
// Stores text into element `k`; for numbers the text is parsed ("" is 0). Returns false when a
// number does not parse (the field is then left unchanged).
bool SetFieldText(const FieldInfo& f, uint8_t* record, std::string_view text, int k = 1);
// Clears a whole field: strings blank, numbers zero.
void ClearField(const FieldInfo& f, uint8_t* record);
// Sets a whole field to its lowest (strings blank, numbers the most negative) or highest value
// (strings all 0xFF, numbers the largest) for positioning on a key.
void SetFieldLowest(const FieldInfo& f, uint8_t* record);
void SetFieldHighest(const FieldInfo& f, uint8_t* record);

}  // namespace kestrand
