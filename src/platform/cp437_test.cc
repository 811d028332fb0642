/*
 * Checks the byte-to-glyph conversion against literal charts and code points, then uses it to test
 * the reverse lookup. Bytes 0 to 255 all have a glyph, but the reverse is partial, so round trips,
 * refusals and look-alikes are tested apart. The chart cases join the glyphs of a byte range into
 * one UTF-8 string.
 */
#include "platform/cp437.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace bookquiz {
namespace {

std::string Utf8Of(int first, int last) {
  std::string out;
  // The counter is an int because a uint8_t could never pass 255, so a range ending there would
  // not stop.
  for (int b = first; b <= last; ++b) AppendCp437Utf8(out, static_cast<uint8_t>(b));
  return out;
}

TEST(Cp437Test, GlyphsFollowTheCodePageChart) {
  // The chart as it is printed, row by row; 255 is a no-break space.
  EXPECT_EQ(Utf8Of(1, 31), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(Utf8Of(32, 126),
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
            "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
  EXPECT_EQ(Utf8Of(127, 127), "⌂");
  EXPECT_EQ(Utf8Of(128, 175), "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»");
  EXPECT_EQ(Utf8Of(176, 223), "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
  EXPECT_EQ(Utf8Of(224, 254), "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■");
  EXPECT_EQ(Utf8Of(255, 255), "\u00A0");
  EXPECT_EQ(Utf8Of(0, 0), " ");
}

TEST(Cp437Test, CodePointsMatchTheUtf8Form) {
  const struct {
    uint8_t byte;
    char32_t codePoint;
  } cases[] = {{0, U' '},        {1, U'\u263A'},   {8, U'\u25D8'},   {10, U'\u25D9'},
               {65, U'A'},       {127, U'\u2302'}, {130, U'\u00E9'}, {158, U'\u20A7'},
               {196, U'\u2500'}, {225, U'\u00DF'}, {249, U'\u2219'}, {255, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.codePoint) << int(c.byte);
}

TEST(Cp437Test, EveryGlyphButTheBlankOfZeroIsItsOwn) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shares U+0020 with byte 32, and the second insert of it would fail.
  for (int b = 1; b <= 255; ++b)
    EXPECT_TRUE(seen.insert(Cp437ToUnicode(static_cast<uint8_t>(b))).second) << b;
}

TEST(Cp437Test, PrintableBytesRoundTrip) {
  for (int b = 32; b <= 255; ++b) {
    if (b == 127) continue;
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), byte) << b;
  }
}

TEST(Cp437Test, ControlCodeGlyphsAndControlsAreNotOffered) {
  for (int b = 1; b <= 31; ++b) {
    // For byte 1 this looks up its glyph U+263A, and the next check the raw code point U+0001.
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), std::nullopt) << b;
    EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(b)), std::nullopt) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u2302'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(127), std::nullopt);
}

TEST(Cp437Test, CharactersOutsideTheCodePageHaveNoByte) {
  // U+0080 has the number of a valid byte, 128, but is not its glyph, so a lookup that passed
  // numbers through would fail here.
  for (const char32_t cp :
       {U'\u0080', U'\u009F', U'\u0100', U'\u20AC', U'\u4E2D', U'\uFFFD', U'\U0001F600',
        char32_t{0xD800}, char32_t{0x110000}, char32_t{0xFFFFFFFF}})
    EXPECT_EQ(UnicodeToCp437(cp), std::nullopt) << std::hex << uint32_t(cp);
}

// These mappings run one way: U+03B2 gives byte 225, whose own glyph is U+00DF.
TEST(Cp437Test, LookAlikeLettersTakeTheGlyphTheyAreDrawnWith) {
  const struct {
    char32_t codePoint;
    uint8_t byte;
  } cases[] = {{U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}, {U'\u2211', 228},
               {U'\u2208', 238}, {U'\u03D5', 237}, {U'\u2205', 237}};
  for (const auto& c : cases)
    EXPECT_EQ(UnicodeToCp437(c.codePoint), c.byte) << std::hex << uint32_t(c.codePoint);
}

TEST(Cp437Test, AppendKeepsWhatIsThere) {
  std::string out = "x";
  AppendCp437Utf8(out, 'a');
  AppendCp437Utf8(out, 3);
  AppendCp437Utf8(out, 171);
  EXPECT_EQ(out, "xa♥½");
}

}  // namespace
}  // namespace bookquiz
