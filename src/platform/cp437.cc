#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace bookquiz {
namespace {

/// The glyphs of the control codes 0 to 31; 0 is shown as a blank.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kDeleteGlyph = 0x2302;

/// The glyphs of 128 to 255.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct ReverseEntry {
  char32_t codePoint;
  uint8_t byte;
};

/// Typed characters that are drawn with the same glyph as a code page 437
/// character, though Unicode counts them as different letters (a Greek
/// beta and mu, the ohm and n-ary summation signs, and so on).
constexpr std::array<ReverseEntry, 7> kLookAlikes = {{
    {0x03B2, 225},  // Greek small beta, drawn as the sharp s
    {0x03BC, 230},  // Greek small mu, drawn as the micro sign
    {0x2126, 234},  // ohm sign, drawn as capital omega
    {0x2211, 228},  // n-ary summation, drawn as capital sigma
    {0x2208, 238},  // element of, drawn as small epsilon
    {0x03D5, 237},  // phi symbol, drawn as small phi
    {0x2205, 237},  // empty set, drawn as small phi
}};

/// 128..255 and the look-alikes, sorted by code point for a binary search.
constexpr auto kReverse = [] {
  std::array<ReverseEntry, kHighGlyphs.size() + kLookAlikes.size()> table{};
  size_t n = 0;
  for (size_t i = 0; i < kHighGlyphs.size(); ++i)
    table[n++] = {kHighGlyphs[i], static_cast<uint8_t>(128 + i)};
  for (const ReverseEntry& entry : kLookAlikes) table[n++] = entry;
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
  return table;
}();

constexpr bool CodePointsAreUnique() {
  for (size_t i = 1; i < kReverse.size(); ++i)
    if (kReverse[i - 1].codePoint == kReverse[i].codePoint) return false;
  return true;
}
static_assert(CodePointsAreUnique(), "a code point with two bytes");

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte < 127) return byte;
  if (byte == 127) return kDeleteGlyph;
  return kHighGlyphs[byte - 128];
}

std::optional<uint8_t> UnicodeToCp437(char32_t codePoint) {
  if (codePoint < 128) {
    if (codePoint >= 32 && codePoint < 127) return static_cast<uint8_t>(codePoint);
    return std::nullopt;
  }
  const auto it =
      std::lower_bound(kReverse.begin(), kReverse.end(), codePoint,
                       [](const ReverseEntry& entry, char32_t cp) { return entry.codePoint < cp; });
  if (it == kReverse.end() || it->codePoint != codePoint) return std::nullopt;
  return it->byte;
}

void AppendCp437Utf8(std::string& out, uint8_t byte) {
  const char32_t cp = Cp437ToUnicode(byte);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Every glyph of the code page lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace bookquiz
