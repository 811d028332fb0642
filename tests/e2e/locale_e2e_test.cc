// The real bookquiz in a locale that is not UTF-8 (C, POSIX, Latin-1),
// and on TERM=dumb with hostile bytes typed and piped.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/e2e_fixture.h"
#include "support/pty_session.h"

namespace e2e {
namespace {

/// Bytes that an 8-bit terminal takes for C1 controls.
size_t C1Bytes(const std::string& bytes) {
  return static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x80 && b <= 0x9F;
  }));
}

/// An 8-bit terminal: no UTF-8, bytes 0x80 to 0x9F are C1 controls.
constexpr EmulatorOptions kEightBitTerminal{.utf8 = false};

TEST(LocaleE2eTest, AsciiLocaleShowsLookAlikesAndNoByteAbove127) {
  // ☺ ═ ╝ went out as E2 98 BA, E2 95 90, E2 95 9D: an 8-bit terminal
  // swallowed the rest of the screen, the restore included.
  for (const char* locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    PtyOptions o = WorkedExample();
    o.env = {{"LANG", std::nullopt}, {"LC_ALL", locale}};
    auto s = PtySession::Start(o);
    ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
    s->Send(
        "a\x01\x10"
        "b");  // Ctrl+A ☺ and Ctrl+P ►
    ASSERT_TRUE(s->WaitForText(10, 46, "a??b"));
    s->Send("\r");
    ASSERT_TRUE(s->WaitForScreenText("Would you like to go again (y/n)?"));
    s->Send("n\r");
    ExitStatus status = s->WaitForExit();
    EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
    EXPECT_EQ(std::count_if(s->output().begin(), s->output().end(),
                            [](char c) { return static_cast<uint8_t>(c) >= 0x80; }),
              0);
    EXPECT_TRUE(s->cursor().visible) << "the restore did not get through";
    // Read as an 8-bit terminal reads it: the whole screen and the restore.
    Emulator eightBit(25, 80, kEightBitTerminal);
    eightBit.Feed(s->output());
    EXPECT_EQ(eightBit.RowText(10).substr(24, 25), "Please enter answer: a??b");
    EXPECT_EQ(eightBit.RowText(22).substr(14, 35), "Would you like to go again (y/n)? n");
    EXPECT_TRUE(eightBit.cursorVisible) << "the restore did not get through";
  }
}

/// A Latin-1 locale made for the test (none may be installed).
std::optional<std::string> MakeLatin1Locale(const std::string& dir) {
  const std::string command =
      "localedef -c -i en_US -f ISO-8859-1 '" + dir + "/en_US.ISO-8859-1' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 &&
      !std::filesystem::exists(dir + "/en_US.ISO-8859-1/LC_CTYPE"))
    return std::nullopt;
  return "en_US.ISO-8859-1";
}

TEST(LocaleE2eTest, Latin1LocaleShowsItsOwnGlyphsTakesItsOwnKeysAndNoC1Byte) {
  TempDir dir("bookquiz-hostile");
  std::optional<std::string> locale = MakeLatin1Locale(dir.path());
  ASSERT_TRUE(locale) << "localedef could not make an ISO-8859-1 locale (package locales)";
  PtyOptions o = WorkedExample();
  o.env = {{"LANG", std::nullopt}, {"LC_ALL", *locale}, {"LOCPATH", dir.path()}};
  auto s = PtySession::Start(o);
  ASSERT_TRUE(s->WaitForText(10, 25, kAnswerPrompt));
  // é and ½ in Latin-1, a C1 CSI typed raw, then Ctrl+A, whose ☺ Latin-1
  // does not have.
  s->Send(
      "\xE9\xBD\x9B"
      "2J\x01");
  ASSERT_TRUE(WaitUntilReadingKeys(*s));
  s->Send("\r");
  ASSERT_TRUE(s->WaitForScreenText("Would you like to go again (y/n)?"));
  s->Send("n\r");
  ExitStatus status = s->WaitForExit();
  EXPECT_TRUE(status.ExitedWith(0)) << status.Describe();
  const std::string& out = s->output();
  EXPECT_EQ(C1Bytes(out), 0u);
  EXPECT_NE(out.find("\xE9\xBD"
                     "2J?"),
            std::string::npos)
      << "the typed line as it went out";
  // libvterm's 8-bit reading shows bytes from 0xA0 up in a set of its
  // own, not Latin-1; what counts is that no byte was taken for a control
  // and nothing after it swallowed.
  Emulator eightBit(25, 80, kEightBitTerminal);
  eightBit.Feed(out);
  EXPECT_EQ(eightBit.RowText(10).substr(24, 21), "Please enter answer: ");
  EXPECT_EQ(eightBit.RowText(10).substr(47, 3), "2J?");
  EXPECT_EQ(eightBit.RowText(22).substr(14, 34), "Would you like to go again (y/n)? ");
  EXPECT_TRUE(eightBit.cursorVisible) << "the restore did not get through";
}

// --- TERM=dumb -------------------------------------------------------------------

struct DumbTerminalCase {
  const char* name;
  bool piped;          ///< the bytes piped into standard input, not typed
  const char* locale;  ///< LC_ALL
  /// The answer line as it reaches the terminal.  155 is ¢ in code page
  /// 437; typed, it is no UTF-8 and is dropped.
  const char* answerLine;
};

void PrintTo(const DumbTerminalCase& c, std::ostream* os) { *os << c.name; }

class DumbTerminalE2eTest : public ::testing::TestWithParam<DumbTerminalCase> {};

TEST_P(DumbTerminalE2eTest, ControlBytesTypedOrPipedGoOutAsGlyphs) {
  // A dumb terminal was treated exactly as a file: Ctrl+A, Ctrl+P, Ctrl+V,
  // Ctrl+Z and 9B 32 4A went out raw.
  const DumbTerminalCase& c = GetParam();
  const std::string hostile =
      "\x01\x10\x16\x1a\x9b"
      "2J\r";
  PtyOptions o = WorkedExample();
  o.env = {{"TERM", "dumb"}, {"LC_ALL", c.locale}};
  if (c.piped) o.stdinBytes = hostile + "n\r";
  auto s = PtySession::Start(o);
  if (!c.piped) {
    ASSERT_TRUE(WaitUntilReadingKeys(*s));
    s->Send(hostile);
    ASSERT_TRUE(WaitUntilReadingKeys(*s));
    s->Send("n\r");
  }
  EXPECT_TRUE(EndsWithStatus(*s, 0));
  const std::string& out = s->output();
  for (char control : {'\x01', '\x10', '\x16', '\x1a', '\x1b', '\x9b'})
    EXPECT_EQ(out.find(control), std::string::npos)
        << "byte " << static_cast<int>(static_cast<uint8_t>(control)) << " reached the terminal";
  // The terminal's own output processing (untouched when the keyboard is
  // not read) may add a CR before the LF.
  EXPECT_NE(out.find(std::string("Please enter answer: ") + c.answerLine + "\r"), std::string::npos)
      << out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, DumbTerminalE2eTest,
                         ::testing::Values(DumbTerminalCase{"typed", false, "C.UTF-8",
                                                            "\u263a\u25ba\u25ac\u2192"
                                                            "2J"},
                                           DumbTerminalCase{"piped", true, "C.UTF-8",
                                                            "\u263a\u25ba\u25ac\u2192\u00a2"
                                                            "2J"},
                                           DumbTerminalCase{"pipedAscii", true, "C", "?????2J"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
