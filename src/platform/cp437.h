#ifndef BOOKQUIZ_PLATFORM_CP437_H_
#define BOOKQUIZ_PLATFORM_CP437_H_

#include <cstdint>
#include <optional>
#include <string>

namespace bookquiz {

/// The glyph that code page 437 shows for a byte, as a Unicode code point;
/// 0 to 31 and 127 are the PC's control-code glyphs (for instance 1 is
/// U+263A, 127 is U+2302), and 0 and 255 show as a blank (U+0020, U+00A0).
char32_t Cp437ToUnicode(uint8_t byte);

/// The code page 437 byte whose glyph is `codePoint`, if there is one.
/// Only 32..126 and 128..255 are offered, never a control-code glyph.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

/// Appends the UTF-8 form of the glyph of `byte`.
void AppendCp437Utf8(std::string& out, uint8_t byte);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_CP437_H_
