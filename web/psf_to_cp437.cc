// Converts a Linux console font (PSF 1 or 2, 8 pixels wide, 16 high, with
// its Unicode table) into the web page's font: 256 glyphs of 16 bytes, one
// byte per scan line with the leftmost pixel in bit 7, in code page 437
// order.  Each byte's glyph is found through the Unicode character that the
// program's own code page 437 table gives for it, so the font's glyph order
// does not matter.
//
//   gzip -dc /usr/share/consolefonts/default8x16.psf.gz | psf_to_cp437 > cp437-8x16.bin
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int kHeight = 16;

struct Font {
  int glyphs = 0;
  int bytesPerGlyph = 0;
  std::vector<uint8_t> bitmaps;
  std::map<char32_t, int> glyphOf;  ///< a code point's glyph (single characters only)
};

bool Fail(const std::string& why) {
  std::cerr << "psf_to_cp437: " << why << "\n";
  return false;
}

uint32_t Le32(const std::vector<uint8_t>& data, size_t at) {
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
         static_cast<uint32_t>(data[at + 3]) << 24;
}

bool ParsePsf1(const std::vector<uint8_t>& data, Font& font) {
  const uint8_t mode = data[2];
  font.glyphs = (mode & 1) ? 512 : 256;
  font.bytesPerGlyph = data[3];
  if (font.bytesPerGlyph != kHeight) return Fail("not an 8x16 font");
  size_t at = 4 + static_cast<size_t>(font.glyphs) * kHeight;
  if (data.size() < at) return Fail("truncated glyphs");
  font.bitmaps.assign(data.begin() + 4, data.begin() + at);
  if ((mode & 2) == 0) return Fail("the font has no Unicode table");
  for (int glyph = 0; glyph < font.glyphs; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at + 2 > data.size()) return Fail("truncated Unicode table");
      const uint16_t value = data[at] | data[at + 1] << 8;
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE)
        inSequence = true;
      else if (!inSequence)
        font.glyphOf.emplace(value, glyph);
    }
  }
  return true;
}

bool ParsePsf2(const std::vector<uint8_t>& data, Font& font) {
  if (data.size() < 32) return Fail("truncated header");
  const uint32_t headerSize = Le32(data, 8), flags = Le32(data, 12);
  font.glyphs = static_cast<int>(Le32(data, 16));
  font.bytesPerGlyph = static_cast<int>(Le32(data, 20));
  const uint32_t height = Le32(data, 24), width = Le32(data, 28);
  if (width != 8 || height != kHeight || font.bytesPerGlyph != kHeight)
    return Fail("not an 8x16 font");
  size_t at = headerSize + static_cast<size_t>(font.glyphs) * kHeight;
  if (data.size() < at) return Fail("truncated glyphs");
  font.bitmaps.assign(data.begin() + headerSize, data.begin() + at);
  if ((flags & 1) == 0) return Fail("the font has no Unicode table");
  for (int glyph = 0; glyph < font.glyphs; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= data.size()) return Fail("truncated Unicode table");
      const uint8_t lead = data[at];
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
      if (at + extra >= data.size()) return Fail("truncated Unicode table");
      char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) c = (c << 6) | (data[at + k] & 0x3F);
      at += extra + 1;
      if (!inSequence) font.glyphOf.emplace(c, glyph);
    }
  }
  return true;
}

}  // namespace

int main() {
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
  Font font;
  bool parsed;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04)
    parsed = ParsePsf1(data, font);
  else if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
           data[3] == 0x86)
    parsed = ParsePsf2(data, font);
  else
    parsed = Fail("not a PSF font");
  if (!parsed) return 1;

  std::string out;
  int missing = 0;
  for (int byte = 0; byte < 256; ++byte) {
    char32_t c = bookquiz::Cp437ToUnicode(static_cast<uint8_t>(byte));
    auto found = font.glyphOf.find(c);
    // The no-break space looks like a blank where the font has no glyph of its own.
    if (found == font.glyphOf.end() && c == 0xA0) found = font.glyphOf.find(U' ');
    if (found == font.glyphOf.end()) {
      std::fprintf(stderr, "psf_to_cp437: no glyph for byte %d (U+%04X)\n", byte,
                   static_cast<unsigned>(c));
      ++missing;
      continue;
    }
    out.append(reinterpret_cast<const char*>(&font.bitmaps[found->second * kHeight]), kHeight);
  }
  if (missing != 0) return 1;
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  return std::cout.good() ? 0 : 1;
}
