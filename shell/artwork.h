// The splash and farewell artwork and contact lines, fixed by the build.
#pragma once

#include <string_view>

namespace kestrand::shell {

// ---- Artwork of the splash screen ----
// Drawn in CP437 block characters: '#' is a full block, '^' an upper half block, '_' a lower
// half block; every other character stands as it is.

// The program's name in large letters.
inline constexpr std::string_view kSplashName[] = {
    "##   ## ####### ###### ####### ######   #####  ###  ## ###### ",
    "##  ##  ##     ##        ###   ##   ## ##   ## #### ## ##   ##",
    "#####   #####   #####    ###   ######  ####### ## #### ##   ##",
    "##  ##  ##          ##   ###   ##  ##  ##   ## ##  ### ##   ##",
    "##   ## ####### ######   ###   ##   ## ##   ## ##   ## ###### ",
};
// The version in smaller letters.
inline constexpr std::string_view kSplashVersion[] = {
    "_#   #^^^",
    " #   ^^^_",
    "_#_ _ ___^",
};
inline constexpr std::string_view kSplashFreeware = "**** FREEWARE ****";

// ---- Contact block of the farewell screen ----
// The postal lines follow "Mail me a note to:"; the e-mail address follows "Or Email to: ".
inline constexpr std::string_view kContactPostal[] = {
    "Kestrand Project",
    "Post Office Box 100, Sampletown",
};
inline constexpr std::string_view kContactEmail = "kestrand@example.org";

}  // namespace kestrand::shell
