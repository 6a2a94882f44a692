// Settings fixed by the build: the program reads no arguments, environment or configuration.
// They sit with the shared globals because start-up, the forms and the tests all read them.
#pragma once

#include <string_view>

namespace kestrand::settings {

// "M": every station opens the data files for shared use; any other value: each station opens
// them so that the others may only read.
#ifndef KESTRAND_NET_MODE
#define KESTRAND_NET_MODE "M"
#endif
inline constexpr const char* kNetMode = KESTRAND_NET_MODE;

// The stale-hold interval set at start-up, in seconds.
inline constexpr double kHoldSeconds = 15.0;

}  // namespace kestrand::settings
