// Key codes as the procedures compare them: printable characters are their CP437 codes.
#pragma once

namespace kestrand::keys {

constexpr int kEsc = 256;
constexpr int kEnter = 257;
constexpr int kBackspace = 258;
constexpr int kTab = 259;
constexpr int kHome = 261;
constexpr int kUp = 262;
constexpr int kPgUp = 263;
constexpr int kLeft = 265;
constexpr int kRight = 266;
constexpr int kEnd = 268;
constexpr int kDown = 269;
constexpr int kPgDn = 270;
constexpr int kIns = 271;
constexpr int kDel = 272;
constexpr int kShiftTab = 276;
constexpr int kCtrlEsc = 279;
constexpr int kCtrlEnter = 280;
constexpr int kCtrlPgUp = 284;
constexpr int kCtrlPgDn = 288;
constexpr int kCtrlA = 577;  // Ctrl-A .. Ctrl-Z are 577 .. 602
constexpr int Ctrl(char letter) {
  return kCtrlA + (letter - 'A');
}
constexpr int kCtrlC = 579;
constexpr int kCtrlM = 589;
constexpr int kCtrlN = 590;
constexpr int kCtrlS = 595;
constexpr int kCtrlV = 598;
constexpr int kF1 = 2049;
constexpr int kF2 = 2050;
constexpr int kF5 = 2053;
constexpr int kF10 = 2058;
constexpr int F(int n) {
  return 2048 + n;
}  // F1 .. F12

// Keys that move the cursor to the next field, and back one field.
constexpr bool IsForward(int k) {
  return k == kEnter || k == kTab || k == kDown;
}
constexpr bool IsBackward(int k) {
  return k == kUp || k == kShiftTab || k == kEsc;
}
constexpr bool IsPrintable(int k) {
  return k >= 32 && k <= 254;
}

}  // namespace kestrand::keys
