// Block-letter artwork of the splash and error screens: patterns written with '#', '^' and '_'
// turned into the CP437 block characters they stand for.
#pragma once

#include <string>
#include <string_view>

namespace kestrand::common {

// '#' full block, '^' upper half block, '_' lower half block; other characters unchanged.
std::string BlockArt(std::string_view pattern);

}  // namespace kestrand::common
