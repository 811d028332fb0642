#include "platform/terminal/terminal_codeset.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace bookquiz {
namespace {

/// Whether a terminal of an 8-bit codeset shows `bytes` as glyphs: no C0
/// control, no DEL, no C1 control.
::testing::AssertionResult NoControlByte(const std::string& bytes) {
  if (bytes.empty()) return ::testing::AssertionFailure() << "no bytes at all";
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F))
      return ::testing::AssertionFailure() << "control byte " << int(b);
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalCodesetTest, NoGlyphInAnyCodesetIsAControlByte) {
  // KOI8-R has box drawing and CP1252 has letters at 0x80 to 0x9F, where
  // an 8-bit terminal takes a byte for a C1 control.
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "ISO-8859-5", "KOI8-R",
                           "CP1252", "NO-SUCH-CODESET"}) {
    SCOPED_TRACE(name);
    const auto codeset = TerminalCodeset::Named(name);
    EXPECT_FALSE(codeset->utf8());
    for (int byte = 0; byte < 256; ++byte)
      EXPECT_TRUE(NoControlByte(codeset->Glyph(static_cast<uint8_t>(byte)))) << "byte " << byte;
  }
}

TEST(TerminalCodesetTest, GlyphsInTheCodesetOrTheirLookAlikes) {
  struct Case {
    const char* codeset;
    uint8_t byte;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", 0x01, "\u263a"},     {"UTF-8", 0xCD, "\u2550"},     {"UTF-8", 0xBC, "\u255d"},
      {"ANSI_X3.4-1968", 'A', "A"},  {"ANSI_X3.4-1968", 0x01, "?"},  // ☺
      {"ANSI_X3.4-1968", 0xCD, "-"},                                 // ═
      {"ANSI_X3.4-1968", 0xC4, "-"},                                 // ─
      {"ANSI_X3.4-1968", 0xBA, "|"},                                 // ║
      {"ANSI_X3.4-1968", 0xB3, "|"},                                 // │
      {"ANSI_X3.4-1968", 0xBC, "+"},                                 // ╝
      {"ANSI_X3.4-1968", 0xC5, "+"},                                 // ┼
      {"ANSI_X3.4-1968", 0x82, "?"},                                 // é
      {"ANSI_X3.4-1968", 0xFF, " "},                                 // the no-break space
      {"ANSI_X3.4-1968", 0x7F, "?"},                                 // ⌂
      {"ISO-8859-1", 0x82, "\xE9"},                                  // é
      {"ISO-8859-1", 0xAB, "\xBD"},                                  // ½
      {"ISO-8859-1", 0x9B, "\xA2"},                                  // ¢
      {"ISO-8859-1", 0xFF, "\xA0"},                                  // the no-break space
      {"ISO-8859-1", 0xCD, "-"},                                     // ═
      {"ISO-8859-15", 0x9B, "\xA2"},                                 // ¢
      {"KOI8-R", 0xCD, "\xA0"},                                      // ═ is KOI8-R's own
      {"KOI8-R", 0xC4, "-"},     // ─ is KOI8-R 0x80, a C1 position
      {"CP1252", 0x9F, "?"},     // ƒ is CP1252 0x83, a C1 position
      {"CP1252", 0x82, "\xE9"},  // é
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codeset << " byte " << int(c.byte));
    EXPECT_EQ(TerminalCodeset::Named(c.codeset)->Glyph(c.byte), c.bytes);
  }
}

TEST(TerminalCodesetTest, TextForATerminalShowsControlCodesAsGlyphsAndKeepsLineEnds) {
  const std::string text =
      "a\x01\x10\x16\x1a\x1b\x07\x08\x14\x15\r\n\x9b"
      "2J";
  std::string utf8;
  TerminalCodeset::Utf8()->AppendText(utf8, text);
  EXPECT_EQ(utf8, "a\u263a\u25ba\u25ac\u2192\u2190\u2022\u25d8\u00b6\u00a7\r\n\u00a22J");
  std::string ascii;
  TerminalCodeset::Named("ANSI_X3.4-1968")->AppendText(ascii, text);
  EXPECT_EQ(ascii, "a?????????\r\n?2J");
  // Latin-1 has the glyphs of 20 and 21 (¶ and §) and of 155 (¢).
  std::string latin1;
  TerminalCodeset::Named("ISO-8859-1")->AppendText(latin1, text);
  EXPECT_EQ(latin1,
            "a???????\xB6\xA7\r\n\xA2"
            "2J");
}

TEST(TerminalCodesetTest, UtfEightByAnyOfItsNames) {
  for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(TerminalCodeset::Named(name)->utf8());
  }
}

std::vector<Key> KeysOf(const std::shared_ptr<const TerminalCodeset>& codeset,
                        const std::string& typed) {
  KeyDecoder decoder(codeset);
  decoder.Feed(typed);
  decoder.Expire();
  std::vector<Key> keys;
  while (auto key = decoder.Next()) keys.push_back(*key);
  return keys;
}

TEST(TerminalCodesetTest, TypedCharactersAreReadInTheCodeset) {
  const Key unknown = Key::Named(KeyId::Unknown);
  // é and ½ in Latin-1 are code page 437's 130 and 171; a C1 CSI typed
  // raw is a character code page 437 lacks, not a sequence.
  EXPECT_EQ(KeysOf(TerminalCodeset::Named("ISO-8859-1"),
                   "\xE9\xBD\x9B"
                   "2J"),
            (std::vector<Key>{Key::Char(0x82), Key::Char(0xAB), unknown, Key::Char('2'),
                              Key::Char('J')}));
  // ASCII has no byte above 127.
  EXPECT_EQ(KeysOf(TerminalCodeset::Named("ANSI_X3.4-1968"),
                   "\xE9"
                   "a"),
            (std::vector<Key>{unknown, Key::Char('a')}));
  // KOI8-R's ═ is code page 437's 205.
  EXPECT_EQ(KeysOf(TerminalCodeset::Named("KOI8-R"), "\xA0"), (std::vector<Key>{Key::Char(0xCD)}));
  // The same bytes in UTF-8 are not characters; é in UTF-8 is.
  EXPECT_EQ(KeysOf(nullptr, "\xC3\xA9"), (std::vector<Key>{Key::Char(0x82)}));
}

TEST(TerminalCodesetTest, ACharacterOfSeveralBytesWaitsForItsLastByte) {
  // EUC-JP: one Japanese character in two bytes, which code page 437 lacks.
  const auto eucJp = TerminalCodeset::Named("EUC-JP");
  const TerminalCodeset::Decoded first = eucJp->DecodeNonUtf8("\xA4");
  EXPECT_EQ(first.status, TerminalCodeset::Decoded::Short);
  const TerminalCodeset::Decoded whole = eucJp->DecodeNonUtf8("\xA4\xA2x");
  EXPECT_EQ(whole.status, TerminalCodeset::Decoded::Done);
  EXPECT_EQ(whole.length, 2u);
  EXPECT_EQ(whole.codePoint, U'\u3042');

  KeyDecoder decoder(eucJp);
  decoder.Feed("\xA4");
  EXPECT_EQ(decoder.Next(), std::nullopt) << "half a character is no key yet";
  decoder.Feed(
      "\xA2"
      "b");
  EXPECT_EQ(decoder.Next(), Key::Named(KeyId::Unknown));
  EXPECT_EQ(decoder.Next(), Key::Char('b'));
}

/// The environment's LC_ALL set for one test, and the program's LC_CTYPE
/// put back to "C" before and after.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const char* lcAll) {
    if (const char* old = getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", lcAll, 1);
    setlocale(LC_CTYPE, "C");
  }
  ~LocaleEnvironment() {
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
    setlocale(LC_CTYPE, "C");
  }

 private:
  std::optional<std::string> saved_;
};

std::string CurrentCtype() { return setlocale(LC_CTYPE, nullptr); }

TEST(TerminalCodesetTest, TheEnvironmentsLocaleIsSetWhenAGlyphBeyondPrintableAsciiIsFirstNeeded) {
  struct Case {
    const char* lcAll;
    const char* ctype;       ///< LC_CTYPE's name once set
    const char* name;        ///< the codeset's name once settled
    std::string doubleLine;  ///< the glyph of code page 437's 0xCD
  };
  for (const Case& c :
       {Case{"C.UTF-8", "C.UTF-8", "UTF-8", "\u2550"}, Case{"C", "C", "ANSI_X3.4-1968", "-"},
        Case{"POSIX", "C", "ANSI_X3.4-1968", "-"}}) {
    SCOPED_TRACE(c.lcAll);
    const locale_t installed = newlocale(LC_CTYPE_MASK, c.lcAll, nullptr);
    if (installed == nullptr) {
      ADD_FAILURE() << "locale " << c.lcAll << " is not installed";
      continue;
    }
    freelocale(installed);
    LocaleEnvironment environment(c.lcAll);
    const auto codeset = TerminalCodeset::OfEnvironment();
    std::string text;
    codeset->AppendText(text, "Please enter answer:\r\n");
    EXPECT_EQ(text, "Please enter answer:\r\n");
    EXPECT_EQ(codeset->Glyph('A'), "A");
    EXPECT_EQ(codeset->Glyph(' '), " ");
    EXPECT_EQ(CurrentCtype(), "C") << "the locale was set for printable ASCII";

    EXPECT_EQ(codeset->Glyph(0xCD), c.doubleLine);
    EXPECT_EQ(CurrentCtype(), c.ctype);
    EXPECT_EQ(codeset->name(), c.name);
    EXPECT_EQ(codeset->utf8(), std::string(c.name) == "UTF-8");
    EXPECT_EQ(codeset->Glyph('A'), "A");
  }
  // So do a control code's and DEL's glyphs, a typed character beyond
  // ASCII, and the codeset asked for.
  {
    LocaleEnvironment environment("C.UTF-8");
    EXPECT_EQ(TerminalCodeset::OfEnvironment()->Glyph(0x01), "\u263a");
    EXPECT_EQ(TerminalCodeset::OfEnvironment()->Glyph(0x7F), "\u2302");
  }
  {
    LocaleEnvironment environment("C.UTF-8");
    EXPECT_TRUE(TerminalCodeset::OfEnvironment()->utf8());
    EXPECT_EQ(CurrentCtype(), "C.UTF-8");
  }
  {
    LocaleEnvironment environment("C");
    EXPECT_EQ(TerminalCodeset::OfEnvironment()->DecodeNonUtf8("\xE9").status,
              TerminalCodeset::Decoded::Invalid);
    EXPECT_EQ(CurrentCtype(), "C");
  }
}

}  // namespace
}  // namespace bookquiz
