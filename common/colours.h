// The colours of the common message boxes and notices, by role. ui/palette.h builds the rest of
// the program's palette on them.
#pragma once

#include <cstdint>

#include "runtime/screen.h"

namespace kestrand::common {

// One-line notices on the bottom row (a wait on another station, the save notice).
inline constexpr uint8_t kNoticeAttr = screen::Attr(screen::kBlack, screen::kLightGray);
// The notice of a key rebuild, at start and while a station runs.
inline constexpr uint8_t kRebuildAttr = screen::Attr(screen::kBlack, screen::kLightGray);
// Questions on the message line (lose changes?).
inline constexpr uint8_t kQuestionAttr = screen::Attr(screen::kBlack, screen::kCyan);
// The name of a key inside a cyan message box or help window ("Ctrl-Esc", "Ctrl").
inline constexpr uint8_t kKeyNameAttr = screen::Attr(screen::kWhite, screen::kCyan);
// The fatal-error window: its text, the STOP art, its notice line and the box behind the log.
inline constexpr uint8_t kErrorAttr = screen::Attr(screen::kLightGray, screen::kRed);
inline constexpr uint8_t kStopAttr = screen::Attr(screen::kWhite, screen::kRed);
inline constexpr uint8_t kErrorNoticeAttr = screen::Attr(screen::kYellow, screen::kRed);
inline constexpr uint8_t kErrorBoxAttr = screen::Attr(screen::kBlue, screen::kLightGray);

}  // namespace kestrand::common
