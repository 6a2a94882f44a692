// Code page 437, the PC character set every frame, box and block letter is drawn in, mapped to
// Unicode and back, for showing cells on a UTF-8 terminal and taking typed characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrand {

// The Unicode character shown for a CP437 code. Codes 1-31 and 127 are the PC's graphic symbols
// (smileys, arrows 0x18-0x1B, the up-down arrow 0x12, ...); code 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t code);

// The CP437 code for a Unicode character, or -1 when the set has none. ASCII maps to itself
// (control characters included, so a typed control byte is not taken for a graphic symbol);
// the graphic symbols of codes 1-31 and 127 map to those codes, and a few look-alikes (Greek
// beta for sharp s, micro sign, ohm sign, n-ary sum) to the character they resemble.
int UnicodeToCp437(char32_t ch);

// CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);
// A CP437 report as UTF-8: the control codes that lay it out (carriage return, line feed, form
// feed and the rest of 0-31 and 127) stay as they are; every other code becomes its character.
std::string Cp437TextToUtf8(std::string_view cp437);
// UTF-8 text as CP437, for layouts written in the source as they look: a character the set does
// not have, and a byte that is not valid UTF-8, become "?".
std::string Utf8ToCp437(std::string_view utf8);

// The length of the well-formed UTF-8 sequence that starts at text[at] (1 for ASCII), or 0
// when none starts there (a stray continuation byte, a sequence cut short, a byte no sequence
// starts with).
size_t Utf8SequenceAt(std::string_view text, size_t at);
// Whether the whole text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Appends the UTF-8 encoding of `ch` to `out`.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace kestrand
