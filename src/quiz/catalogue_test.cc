/*
 * Checks the book catalogue and the judging built on it: the table's rows, the verdict for an
 * answer, the raising of small letters and the exact comparison of texts. Judging is tested partly
 * through its use of memory: the tests squeeze the capacity of the shared text store around a call
 * and see whether the run ends. The capacity belongs to the store and not to one text, so a helper
 * that lowers it has to put it back before the next case builds its texts.
 */
#include "quiz/catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "support/fixture.h"

namespace bookquiz {
namespace {

// Check lowers the store's capacity and restores the default before it returns, so table-driven
// tests can call it in a loop. The tests that look for a failure report depend on the output
// setting made in SetUp.
class CatalogueTest : public ProgramTest<> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    platform.stdoutIsConsole = false;  // a failure report lands in stdoutBytes
  }

  /// The verdict, and whether judging makes one upper-cased copy of the
  /// answer in the text store: with a byte too few left for that copy the
  /// judging ends the run with "Out of string space", with just enough it
  /// does not.  An empty answer takes no room, so it shows no copy.
  std::pair<Verdict, bool> Check(Single selector, Single drawn, std::string_view answer) {
    const TextValue text(answer);
    const Verdict verdict = CheckAnswer(selector, drawn, text);
    EXPECT_EQ(text.bytes(), answer) << "the answer was changed";
    // This return also keeps the subtraction below sound: with no bytes in the answer, the
    // capacity would be set one below what is already in use.
    if (answer.empty()) return {verdict, false};
    // Read while `text` is alive, so its own bytes are counted and only the copy has to fit in
    // what is left. For "genesis" the two trials leave 6 and then 7 bytes free.
    const size_t used = TextStore::used();
    TextStore::SetCapacity(used + answer.size() - 1);
    const bool tooFew =
        EndingCodeOf([&] { CheckAnswer(selector, drawn, text); }) == failure::kOutOfStringSpace;
    TextStore::SetCapacity(used + answer.size());
    const bool justEnough = EndingCodeOf([&] { CheckAnswer(selector, drawn, text); }) == 0;
    TextStore::SetCapacity(TextStore::kDefaultCapacity);
    // The trial with too little room may have written a failure report; it is dropped so that it
    // can't be taken for output of a later step.
    platform.stdoutBytes.clear();
    EXPECT_TRUE(!tooFew || justEnough) << "judging holds more than one copy of the answer";
    return {verdict, tooFew};
  }
};

// Undoes what UpperCase does, for A..Z only: digits, blanks and bytes from 128 up stay, so "1
// SAMUEL" becomes "1 samuel".
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

TEST_F(CatalogueTest, RowsAreNumberedInOrderWithWellFormedNames) {
  // Byte lengths of the names, book 1 to 66: a single blank is one byte.
  const std::array<size_t, kBookCount> lengths = {
      7, 6,  9,  7, 11, 6,  6,  4,  8,  8, 7, 7, 12, 12, 4, 8, 6, 3, 6, 8, 12, 15,
      6, 8,  12, 7, 6,  5,  4,  4,  7,  5, 5, 5, 8,  9,  6, 9, 7, 7, 4, 4, 4,  4,
      6, 13, 13, 9, 9,  11, 10, 15, 15, 9, 9, 5, 8,  7,  5, 7, 7, 6, 6, 6, 4,  10};
  int n = 0;
  for (const BookEntry& row : BookCatalogue()) {
    ++n;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.number, static_cast<Single>(n));
    EXPECT_EQ(row.name.size(), lengths[n - 1]);
    // An ASSERT, not an EXPECT, because front() and back() below are undefined on an empty name.
    ASSERT_FALSE(row.name.empty());
    EXPECT_NE(row.name.front(), ' ');
    EXPECT_NE(row.name.back(), ' ');
    EXPECT_EQ(row.name.find("  "), std::string_view::npos);
    for (char c : row.name)
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
          << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(n, kBookCount);
}

TEST_F(CatalogueTest, AnswersJudgedAgainstTheDrawnBook) {
  struct Case {
    Single selector, drawn;
    std::string_view answer;
    Verdict verdict;
  };
  // The explicit length 12 keeps the zero byte after the 11 letters, which a plain literal would
  // lose. For {5, 6} the name test gives -1 and the number test 0, and their bitwise AND is 0,
  // hence Wrong.
  const Case cases[] = {
      {1, 1, "genesis", Verdict::Right},
      {1, 1, "Genesis", Verdict::Right},
      {1, 1, "GENESIS", Verdict::Right},
      {9, 9, "1 samuel", Verdict::Right},
      {9, 9, "1samuel", Verdict::Wrong},
      {9, 9, "I SAMUEL", Verdict::Wrong},
      {9, 9, "1  SAMUEL", Verdict::Wrong},
      {19, 19, "PSALM", Verdict::Wrong},
      {19, 19, "psalms", Verdict::Right},
      {66, 66, "REVELATIONS", Verdict::Wrong},
      {66, 66, "Revelation", Verdict::Right},
      {22, 22, "sOnG oF sOlOmOn", Verdict::Right},
      {22, 22, "SONG OF  SOLOMON", Verdict::Wrong},
      {22, 22, "SOLOMON OF SONG", Verdict::Wrong},
      {22, 22, "SONG SOLOMON", Verdict::Wrong},
      {22, 22, "SONGOFSOLOMON", Verdict::Wrong},
      {1, 1, " GENESIS", Verdict::Wrong},
      {1, 1, "GENESIS ", Verdict::Wrong},
      {1, 1, "", Verdict::Wrong},
      {5, 5, "DEUTERONOMY", Verdict::Right},
      {5, 5, std::string_view("DEUTERONOMY\0", 12), Verdict::Wrong},
      // The right name for the row, but the drawn number is another: still
      // upper-cased, still wrong.
      {5, 6, "deuteronomy", Verdict::Wrong},
      {6, 5, "deuteronomy", Verdict::Wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selector << "/" << c.drawn << " '" << c.answer << "'");
    const auto [verdict, upperCased] = Check(c.selector, c.drawn, c.answer);
    EXPECT_EQ(verdict, c.verdict);
    // A copy is expected for wrong drawn numbers too, since CheckAnswer raises the answer whatever
    // the number test gave.
    EXPECT_EQ(upperCased, !c.answer.empty());
  }
}

TEST_F(CatalogueTest, SelectorWithoutARowGivesNoRowWithoutUpperCasing) {
  // 12.5 and the next value above 1 lie within the range check and truncate to rows 12 and 1, so
  // only the exact comparison turns them away. NaN fails the range check itself. Drawn number and
  // answer both fit row 12, so a selector merely truncated from 12.5 would show up as Right.
  const Single selectors[] = {0.0f,  67.0f,           12.5f,
                              -1.0f, 1.0f + 0x1p-23f, std::numeric_limits<Single>::quiet_NaN()};
  for (Single selector : selectors) {
    SCOPED_TRACE(selector);
    const auto [verdict, upperCased] = Check(selector, 12, "2 KINGS");
    EXPECT_EQ(verdict, Verdict::NoRow);
    EXPECT_FALSE(upperCased);
  }
}

TEST_F(CatalogueTest, EveryBookByItsNameAndNothingElse) {
  for (const BookEntry& row : BookCatalogue()) {
    const std::string name(row.name);
    const Single n = row.number;
    // Wraps from 66 to 1, so `other` is a real row and the checks using it give Wrong, not NoRow.
    const Single other = n == 66 ? 1 : n + 1;
    SCOPED_TRACE(name);
    EXPECT_EQ(Check(n, n, Lower(name)), std::make_pair(Verdict::Right, true));
    EXPECT_EQ(Check(n, n, name), std::make_pair(Verdict::Right, true));
    EXPECT_EQ(Check(n, n, "").first, Verdict::Wrong);
    EXPECT_EQ(Check(n, n, name + " ").first, Verdict::Wrong);
    EXPECT_EQ(Check(n, n, " " + name).first, Verdict::Wrong);
    // Here the name fits and the number doesn't; the next check has them the other way round.
    EXPECT_EQ(Check(n, other, name).first, Verdict::Wrong);
    EXPECT_EQ(Check(other, other, name).first, Verdict::Wrong);
    // A byte of 128 or more is never raised and no name holds one: the
    // accented small e (0x82) and its capital (0x90) are both wrong.
    std::string accented = name;
    // Swaps the first E, or the first byte in a name without one: JOB becomes 0x82, O, B.
    accented[accented.find('E') == std::string::npos ? 0 : accented.find('E')] = '\x82';
    EXPECT_EQ(Check(n, n, accented).first, Verdict::Wrong);
    std::string capitalAccented = accented;
    std::replace(capitalAccented.begin(), capitalAccented.end(), '\x82', '\x90');
    EXPECT_EQ(Check(n, n, capitalAccented).first, Verdict::Wrong);
    EXPECT_EQ(Check(n, n, name + "\x81").first, Verdict::Wrong);
  }
}

TEST_F(CatalogueTest, JudgingReleasesItsTemporaryText) {
  const TextValue answer("Lamentations");
  // Taken after `answer` is built, so a copy left behind by either judging would raise the count.
  const size_t used = TextStore::used();
  EXPECT_EQ(CheckAnswer(25, 25, answer), Verdict::Right);
  EXPECT_EQ(CheckAnswer(25, 25, answer), Verdict::Right);
  EXPECT_EQ(TextStore::used(), used);
}

TEST_F(CatalogueTest, FullTextStoreEndsTheRunOnlyWhenARowIsTaken) {
  const TextValue answer("genesis");
  const TextValue empty;
  // Leaves 6 bytes free where the copy of "genesis" needs 7.
  TextStore::SetCapacity(TextStore::used() + answer.length() - 1);

  EXPECT_EQ(CheckAnswer(0, 1, answer), Verdict::NoRow);
  EXPECT_EQ(CheckAnswer(1, 1, empty), Verdict::Wrong);  // an empty text takes no room
  EXPECT_TRUE(platform.stdoutBytes.empty());

  EXPECT_EQ(EndingCodeOf([&] { CheckAnswer(1, 1, answer); }), failure::kOutOfStringSpace);
  EXPECT_NE(platform.stdoutBytes.find("Out of string space"), std::string::npos)
      << platform.stdoutBytes;

  // Usage is read afresh, so exactly the 7 bytes of one copy are free whatever the ended run left
  // in use.
  TextStore::SetCapacity(TextStore::used() + answer.length());
  EXPECT_EQ(CheckAnswer(1, 1, answer), Verdict::Right);
}

TEST_F(CatalogueTest, UpperCaseRaisesOnlySmallLetters) {
  for (int code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    const TextValue raised = UpperCase(TextValue(byte));
    ASSERT_EQ(raised.length(), 1u);
    const int expected = code >= 97 && code <= 122 ? code - 32 : code;
    EXPECT_EQ(raised[0], expected) << "byte " << code;
  }

  // The bytes just outside the letter ranges are the likeliest to go wrong: ` and { enclose a..z,
  // @ and [ enclose A..Z.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"1 samuel", "1 SAMUEL"},
      {"`az{", "`AZ{"},
      {"@AZ[", "@AZ["},
      {"\x81\x82\xA4\x87", "\x81\x82\xA4\x87"},  // u-umlaut, e-acute, n-tilde, c-cedilla
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
      {"  n  ", "  N  "},
  };
  for (const auto& [text, raised] : cases) {
    const TextValue original(text);
    const TextValue result = UpperCase(original);
    EXPECT_EQ(result.bytes(), raised);
    EXPECT_EQ(original.bytes(), text);
  }
}

TEST_F(CatalogueTest, TextEqualsNeedsSameLengthAndBytes) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "N", false},
      {"N", "", false},
      {"N", "N", true},
      {"N", "NO", false},
      {"N", "N ", false},
      {"N", " N", false},
      {"N", "n", false},
      {std::string_view("N", 1), std::string_view("N\0", 2), false},
      {"\x80\xFF", "\x80\xFF", true},
      {"\x80", "\x81", false},
      {"SONG OF SOLOMON", "SONG OF SOLOMON", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.a << "' '" << c.b << "'");
    const Truth expected = c.equal ? kTrue : kFalse;
    EXPECT_EQ(TextEquals(TextValue(c.a), TextValue(c.b)), expected);
    // Swapping the sides catches a comparison that stops at the end of the first text, as "N"
    // against "NO" would.
    EXPECT_EQ(TextEquals(TextValue(c.b), TextValue(c.a)), expected);
    EXPECT_EQ(TextEquals(TextValue(c.a), c.b), expected);
  }
}

// Raising comes before the comparison, so "n" matches, while "no" becomes "NO" and fails on
// length. 0xA4 is not raised and so stays different from "N".
TEST_F(CatalogueTest, GoAgainReplyEndsOnlyOnN) {
  const std::pair<std::string_view, bool> cases[] = {
      {"n", true},  {"N", true}, {"no", false}, {"No", false},
      {"y", false}, {"", false}, {" n", false}, {"\xA4", false},
  };
  for (const auto& [reply, ends] : cases)
    EXPECT_EQ(TextEquals(UpperCase(TextValue(reply)), "N"), ends ? kTrue : kFalse)
        << "'" << reply << "'";
}

}  // namespace
}  // namespace bookquiz
