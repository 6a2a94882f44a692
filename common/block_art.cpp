// Block-letter artwork: pattern characters to CP437 block characters.
#include "common/block_art.h"

namespace kestrand::common {

std::string BlockArt(std::string_view pattern) {
  std::string out(pattern);
  for (char& c : out) {
    switch (c) {
      case '#':
        c = static_cast<char>(0xDB);
        break;
      case '^':
        c = static_cast<char>(0xDF);
        break;
      case '_':
        c = static_cast<char>(0xDC);
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace kestrand::common
