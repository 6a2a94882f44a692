// Fuzzes the keyboard decoder with the one property the terminal relies on: the same bytes give
// the same keys however the reads split them (at every single cut, one byte at a time, and in
// chunks of a size the input picks), with time standing still until the final decision.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "runtime/key_decoder.h"

using kestrand::terminal::KeyDecoder;
using kestrand::terminal::kSequenceWaitMs;

namespace {

constexpr int64_t kNow = 1000;

// Keys of `bytes` fed in pieces of the given sizes (the last piece takes what is left), every
// key taken after each piece, then what is unfinished decided once the wait has passed.
std::vector<int> Decode(std::string_view bytes, const std::vector<size_t>& pieces) {
  KeyDecoder d;
  std::vector<int> keys;
  size_t at = 0;
  for (size_t piece : pieces) {
    if (at >= bytes.size()) break;
    d.Feed(bytes.substr(at, piece), kNow);
    at += piece;
    while (int k = d.Next(kNow)) keys.push_back(k);
  }
  if (at < bytes.size()) d.Feed(bytes.substr(at), kNow);
  while (int k = d.Next(kNow)) keys.push_back(k);
  while (int k = d.Next(kNow + kSequenceWaitMs)) keys.push_back(k);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const size_t chunk = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<int> whole = Decode(bytes, {bytes.size()});

  std::vector<size_t> chunks(bytes.size() / chunk + 1, chunk);
  if (Decode(bytes, chunks) != whole) abort();
  if (Decode(bytes, std::vector<size_t>(bytes.size(), 1)) != whole) abort();
  // Every single cut of inputs short enough to try them all.
  if (bytes.size() <= 600) {
    for (size_t cut = 1; cut < bytes.size(); ++cut)
      if (Decode(bytes, {cut}) != whole) abort();
  }
  return 0;
}
