// Fuzzes the packed-decimal decoder and encoder: any bytes decode to a value in range, a valid
// packing survives a round trip unchanged, and any double packs to valid digits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/fields.h"

using kestrand::PackDecimal;
using kestrand::RoundDecimal;
using kestrand::UnpackDecimal;
using kestrand::ValidPackedDecimal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int decimals = data[0] & 1;
  const size_t bytes = 1 + (data[0] >> 1) % 3;  // the stored sizes: 1, 2 or 3 bytes
  const int digits = static_cast<int>(2 * bytes - 1);
  if (size < 1 + bytes) return 0;
  const uint8_t* in = data + 1;
  const double limit = (std::pow(10.0, digits) - 1) / std::pow(10.0, decimals);

  double v = UnpackDecimal(in, bytes, decimals);
  if (!(std::fabs(v) <= limit)) abort();
  if (ValidPackedDecimal(in, bytes) && v != 0) {
    uint8_t again[3];
    PackDecimal(v, digits, decimals, again, bytes);
    if (std::memcmp(again, in, bytes) != 0) abort();
  }

  if (size >= 1 + bytes + sizeof(double)) {
    double d;
    std::memcpy(&d, in + bytes, sizeof d);
    uint8_t out[3];
    PackDecimal(d, digits, decimals, out, bytes);
    if (!ValidPackedDecimal(out, bytes)) abort();
    double r = RoundDecimal(d, digits, decimals);
    if (!(std::fabs(r) <= limit)) abort();
    if (UnpackDecimal(out, bytes, decimals) != r) abort();
  }
  return 0;
}
