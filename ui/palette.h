// The program's palette, one name per role: every window, list, form and report screen takes its
// colours from here (the common message boxes from common/colours.h, named here too).
#pragma once

#include <cstdint>

#include "common/colours.h"
#include "runtime/screen.h"

namespace kestrand::ui {

using common::kKeyNameAttr;
using common::kNoticeAttr;
using common::kQuestionAttr;

// Dialogs and small windows on blue (the destination window, the rear dialog).
inline constexpr uint8_t kDialogAttr = screen::Attr(screen::kWhite, screen::kBlue);

// Browse lists and table forms.
inline constexpr uint8_t kListAttr =
    screen::Attr(screen::kWhite, screen::kBlue);  // the list window
inline constexpr uint8_t kTitleAttr =
    screen::Attr(screen::kYellow, screen::kBlue);  // titles on blue
inline constexpr uint8_t kHeadingAttr =
    screen::Attr(screen::kBlack, screen::kCyan);  // column headings
inline constexpr uint8_t kBarAttr =
    screen::Attr(screen::kBlack, screen::kLightGray);                              // highlight bar
inline constexpr uint8_t kFormAttr = screen::Attr(screen::kWhite, screen::kCyan);  // a table form
inline constexpr uint8_t kMessageAttr =
    screen::Attr(screen::kYellow, screen::kCyan);  // its message line

// The mech lists: the key names of the legend and the quad list's title.
inline constexpr uint8_t kLegendKeyAttr = screen::Attr(screen::kWhite, screen::kRed);
inline constexpr uint8_t kQuadTitleAttr = screen::Attr(screen::kLightCyan, screen::kBlue);

// The report viewer: the report's text, and its help window.
inline constexpr uint8_t kViewerTextAttr = screen::Attr(screen::kLightGray, screen::kBlue);
inline constexpr uint8_t kViewerHelpAttr = screen::Attr(screen::kBlack, screen::kCyan);

// The print selection: its list window, locator line and typed locator, the Enter key's name,
// the form asking how to print, and the blinking wait notice.
inline constexpr uint8_t kSelectionListAttr = screen::Attr(screen::kLightGray, screen::kBlack);
inline constexpr uint8_t kLocatorLineAttr = screen::Attr(screen::kGreen, screen::kBlue);
inline constexpr uint8_t kLocatorAttr = screen::Attr(screen::kLightGreen, screen::kBlue);
inline constexpr uint8_t kEnterKeyAttr = screen::Attr(screen::kWhite, screen::kRed);
inline constexpr uint8_t kPrintFormAttr = screen::Attr(screen::kYellow, screen::kRed);
inline constexpr uint8_t kPrintWaitAttr = screen::Attr(screen::kLightGreen, screen::kRed, true);

// The mech view: its window and its labels.
inline constexpr uint8_t kViewAttr = screen::Attr(screen::kLightGray, screen::kBlack);
inline constexpr uint8_t kViewLabelAttr = screen::Attr(screen::kYellow, screen::kBlack);

// A report running: the progress line.
inline constexpr uint8_t kProgressAttr = screen::Attr(screen::kBlack, screen::kLightGray);

}  // namespace kestrand::ui
