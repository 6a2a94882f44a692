// Decimal rounding against the rounding it replaced: nearbyintl on the scaled long double, kept
// here as the reference, over random values, every half of the decimals the fields use, values
// either side of each half, and the saturation limits. Stored bytes and the comma pictures too.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/fields.h"
#include "runtime/picture.h"

namespace kestrand::testing {
namespace {

// The rounding as it was: the reference the new one must agree with on every value.
long double OraclePow10(int n) {
  long double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}
long long OracleScaled(double value, int digits, int decimals) {
  if (std::isnan(value)) return 0;
  long long limit = static_cast<long long>(OraclePow10(digits)) - 1;
  long double scaled = static_cast<long double>(value) * OraclePow10(decimals);
  if (scaled >= static_cast<long double>(limit)) return limit;
  if (scaled <= -static_cast<long double>(limit)) return -limit;
  return static_cast<long long>(std::nearbyintl(scaled));
}
double OracleRound(double value, int digits, int decimals) {
  return static_cast<double>(OracleScaled(value, digits, decimals) / OraclePow10(decimals));
}

// Field shapes of the records and the design values: (digits, decimals).
struct Shape {
  int digits, decimals;
};
constexpr Shape kShapes[] = {{2, 0},  {3, 0},  {3, 1},  {4, 1},  {5, 1}, {5, 2}, {6, 2},
                             {12, 0}, {12, 1}, {12, 2}, {18, 2}, {9, 3}, {12, 4}};

// Random values of every size the fields meet, and the halves of their last decimal with the
// doubles just beside them.
std::vector<double> Values() {
  std::vector<double> v = {0.0,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(),
                           1e300,
                           -1e300};
  std::mt19937_64 random(20270102);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-6, 14);
  for (int i = 0; i < 100000; ++i) v.push_back(unit(random) * std::pow(10.0, exponent(random)));
  for (int decimals = 0; decimals <= 4; ++decimals) {
    const double step = std::pow(10.0, -decimals);
    for (long long n = -20000; n <= 20000; ++n) {
      const double half = (static_cast<double>(n) + 0.5) * step;
      v.push_back(half);
      v.push_back(std::nextafter(half, 1e300));
      v.push_back(std::nextafter(half, -1e300));
      v.push_back(static_cast<double>(n) * step);
    }
  }
  // Halves of the large whole numbers, where a double has few bits left for the fraction.
  for (double big = 1; big < 1e16; big *= 3.7) {
    v.push_back(std::floor(big) + 0.5);
    v.push_back(-std::floor(big) - 0.5);
    v.push_back(std::nextafter(std::floor(big) + 0.5, 0.0));
  }
  return v;
}

TEST(RoundingOracleTest, RoundDecimalGivesWhatNearbyintlGaveForEveryValue) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  const std::vector<double> values = Values();
  for (const Shape& s : kShapes) {
    long mismatches = 0;
    for (double x : values) {
      const double want = OracleRound(x, s.digits, s.decimals);
      const double got = RoundDecimal(x, s.digits, s.decimals);
      // Bit for bit: a negative zero must stay what it was.
      if (std::memcmp(&want, &got, sizeof want) != 0 && ++mismatches <= 5)
        ADD_FAILURE() << "digits " << s.digits << "," << s.decimals << " of " << x << ": " << got
                      << ", not " << want;
    }
    EXPECT_EQ(mismatches, 0) << "digits " << s.digits << "," << s.decimals;
  }
}

TEST(RoundingOracleTest, PackedBytesAreThoseOfTheOldRounding) {
  const std::vector<double> values = Values();
  for (const Shape& s : {Shape{3, 0}, Shape{3, 1}, Shape{5, 1}, Shape{5, 2}}) {
    const size_t size = static_cast<size_t>(s.digits / 2 + 1);
    long mismatches = 0;
    for (double x : values) {
      uint8_t packed[4] = {};
      PackDecimal(x, s.digits, s.decimals, packed, size);
      if (UnpackScaled(packed, size) != OracleScaled(x, s.digits, s.decimals) && ++mismatches <= 5)
        ADD_FAILURE() << "digits " << s.digits << "," << s.decimals << " of " << x;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// A stored value read back is the long double quotient of its units rounded to a double, as it
// was: every value of the small fields, and values of an 18-digit field either side of 2^53.
TEST(RoundingOracleTest, UnpackedValuesAreTheOldQuotients) {
  std::mt19937_64 random(53);
  for (const Shape& s : {Shape{3, 0}, Shape{3, 1}, Shape{5, 1}, Shape{5, 2}, Shape{18, 2}}) {
    const size_t size = static_cast<size_t>(s.digits / 2 + 1);
    std::vector<long long> units;
    if (s.digits <= 5) {
      const long long limit = static_cast<long long>(OraclePow10(s.digits)) - 1;
      for (long long u = -limit; u <= limit; ++u) units.push_back(u);
    } else {
      for (int i = 0; i < 200000; ++i) {
        const long long u = static_cast<long long>(random() >> (7 + random() % 50));
        units.push_back(random() % 2 ? u : -u);
      }
      for (long long d = -300; d <= 300; ++d) units.push_back((1LL << 53) + d);
      for (long long d = 0; d <= 300; ++d) units.push_back(999999999999999999LL - d);
    }
    long mismatches = 0;
    for (long long u : units) {
      uint8_t packed[10] = {};
      PackDecimal(static_cast<double>(u) / static_cast<double>(OraclePow10(s.decimals)), s.digits,
                  s.decimals, packed, size);
      const long long stored = UnpackScaled(packed, size);
      const double want = static_cast<double>(stored / OraclePow10(s.decimals));
      const double got = UnpackDecimal(packed, size, s.decimals);
      if (std::memcmp(&want, &got, sizeof want) != 0 && ++mismatches <= 5)
        ADD_FAILURE() << "digits " << s.digits << "," << s.decimals << " of " << stored << ": "
                      << got << ", not " << want;
    }
    EXPECT_EQ(mismatches, 0) << "digits " << s.digits << "," << s.decimals;
  }
}

TEST(RoundingOracleTest, RoundHalfEvenOnHalvesAndTheirNeighbours) {
  struct Case {
    long double in;
    long long out;
  };
  const Case cases[] = {{0.5L, 0},    {1.5L, 2},
                        {2.5L, 2},    {-0.5L, 0},
                        {-1.5L, -2},  {-2.5L, -2},
                        {0.49L, 0},   {0.51L, 1},
                        {-0.51L, -1}, {1e18L + 0.5L, 1000000000000000000},
                        {7.0L, 7},    {-7.0L, -7},
                        {-0.0L, 0},   {4503599627370497.5L, 4503599627370498}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << static_cast<double>(c.in);
    EXPECT_EQ(RoundHalfEven(c.in), static_cast<long long>(std::nearbyintl(c.in)));
  }
}

// The comma pictures rounded with nearbyint on the double: the old formatting as the reference.
std::string OracleCommas(const Picture& p, double number) {
  if (p.blank_zero && number == 0) return std::string(static_cast<size_t>(p.width), ' ');
  double scale = std::pow(10.0, p.decimals);
  double units = std::nearbyint(std::fabs(number) * scale);
  if (!(units < 9e18)) return std::string(static_cast<size_t>(p.width), '#');
  long long whole = static_cast<long long>(units);
  long long ip = whole / static_cast<long long>(scale);
  std::string s = GroupedNumber(ip);
  if (p.decimals > 0) {
    std::string frac = std::to_string(whole % static_cast<long long>(scale));
    frac.insert(0, static_cast<size_t>(p.decimals) - frac.size(), '0');
    s += "." + frac;
  }
  if (number < 0 && whole != 0) s = "-" + s;
  if (static_cast<int>(s.size()) > p.width) return std::string(static_cast<size_t>(p.width), '#');
  return std::string(static_cast<size_t>(p.width) - s.size(), ' ') + s;
}

TEST(RoundingOracleTest, CommaPicturesShowWhatTheyShowedBefore) {
  const std::vector<double> values = Values();
  for (int decimals : {0, 1, 2}) {
    Picture p = Picture::Number(16, decimals, true);
    p.commas = true;
    long mismatches = 0;
    for (size_t i = 0; i < values.size(); i += 7)
      if (p.Format(values[i]) != OracleCommas(p, values[i]) && ++mismatches <= 5)
        ADD_FAILURE() << decimals << " decimals of " << values[i] << ": \"" << p.Format(values[i])
                      << "\", not \"" << OracleCommas(p, values[i]) << "\"";
    EXPECT_EQ(mismatches, 0);
  }
}

// Numbers in plain notation as printf writes them, a negative zero without its sign: the
// formatting the reports and sheets had, against the one they have.
std::string OracleNumberText(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

TEST(RoundingOracleTest, NumbersShowWhatPrintfShowedForEveryValue) {
  const std::vector<double> values = Values();
  for (int decimals = 0; decimals <= 4; ++decimals) {
    long mismatches = 0;
    for (double x : values) {
      const std::string want = OracleNumberText(x, decimals);
      const std::string got = NumberText(x, decimals);
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << decimals << " decimals of " << x << ": \"" << got << "\", not \"" << want
                      << "\"";
    }
    EXPECT_EQ(mismatches, 0) << decimals << " decimals";
  }
  // A picture writes the same text right-aligned, or '#' when it does not fit.
  const Picture p = Picture::Number(4, 1);
  EXPECT_EQ(p.Format(12.25), "12.2");
  EXPECT_EQ(p.Format(-0.04), " 0.0");
  EXPECT_EQ(p.Format(-1.25), "-1.2");
  EXPECT_EQ(p.Format(100.0), "####");
  char line[7] = "abcdef";
  p.FormatInto(line + 1, 3.5);
  EXPECT_STREQ(line, "a 3.5f");
}

}  // namespace
}  // namespace kestrand::testing
