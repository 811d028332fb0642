#include "quiz/catalogue.h"

#include <array>
#include <string>

namespace bookquiz {
namespace {

// Two books a line, in columns.
// clang-format off
constexpr std::array<BookEntry, kBookCount> kCatalogue = {{
    {1, "GENESIS"},          {2, "EXODUS"},
    {3, "LEVITICUS"},        {4, "NUMBERS"},
    {5, "DEUTERONOMY"},      {6, "JOSHUA"},
    {7, "JUDGES"},           {8, "RUTH"},
    {9, "1 SAMUEL"},         {10, "2 SAMUEL"},
    {11, "1 KINGS"},         {12, "2 KINGS"},
    {13, "1 CHRONICLES"},    {14, "2 CHRONICLES"},
    {15, "EZRA"},            {16, "NEHEMIAH"},
    {17, "ESTHER"},          {18, "JOB"},
    {19, "PSALMS"},          {20, "PROVERBS"},
    {21, "ECCLESIASTES"},    {22, "SONG OF SOLOMON"},
    {23, "ISAIAH"},          {24, "JEREMIAH"},
    {25, "LAMENTATIONS"},    {26, "EZEKIEL"},
    {27, "DANIEL"},          {28, "HOSEA"},
    {29, "JOEL"},            {30, "AMOS"},
    {31, "OBADIAH"},         {32, "JONAH"},
    {33, "MICAH"},           {34, "NAHUM"},
    {35, "HABAKKUK"},        {36, "ZEPHANIAH"},
    {37, "HAGGAI"},          {38, "ZECHARIAH"},
    {39, "MALACHI"},         {40, "MATTHEW"},
    {41, "MARK"},            {42, "LUKE"},
    {43, "JOHN"},            {44, "ACTS"},
    {45, "ROMANS"},          {46, "1 CORINTHIANS"},
    {47, "2 CORINTHIANS"},   {48, "GALATIANS"},
    {49, "EPHESIANS"},       {50, "PHILIPPIANS"},
    {51, "COLOSSIANS"},      {52, "1 THESSALONIANS"},
    {53, "2 THESSALONIANS"}, {54, "1 TIMOTHY"},
    {55, "2 TIMOTHY"},       {56, "TITUS"},
    {57, "PHILEMON"},        {58, "HEBREWS"},
    {59, "JAMES"},           {60, "1 PETER"},
    {61, "2 PETER"},         {62, "1 JOHN"},
    {63, "2 JOHN"},          {64, "3 JOHN"},
    {65, "JUDE"},            {66, "REVELATION"},
}};
// clang-format on

Truth AsTruth(bool holds) { return holds ? kTrue : kFalse; }

/// The first row whose number equals `selector`, or nothing.  Row n holds
/// number n, so only the row at the selector's place can be the first to
/// equal it; that row is still tested with the exact comparison.
const BookEntry* RowNumbered(Single selector) {
  if (!(selector >= 1 && selector <= static_cast<Single>(kBookCount))) return nullptr;
  const BookEntry& row = kCatalogue[static_cast<size_t>(selector) - 1];
  return CompareSingle(selector, row.number) == SingleOrder::Equal ? &row : nullptr;
}

}  // namespace

std::span<const BookEntry, kBookCount> BookCatalogue() { return kCatalogue; }

Verdict CheckAnswer(Single selector, Single drawn, const TextValue& answer) {
  const BookEntry* row = RowNumbered(selector);
  if (row == nullptr) return Verdict::NoRow;
  // Both tests always run, the number first; neither cuts the other short.
  const Truth numberMatches = AsTruth(CompareSingle(drawn, row->number) == SingleOrder::Equal);
  const TextValue raised = UpperCase(answer);
  const Truth nameMatches = TextEquals(raised, row->name);
  const Truth both = static_cast<Truth>(numberMatches & nameMatches);
  return both != 0 ? Verdict::Right : Verdict::Wrong;
}

TextValue UpperCase(const TextValue& text, std::source_location where) {
  return TextValue::Mapped(
      text.bytes(),
      [](unsigned char code) { return code >= 'a' && code <= 'z' ? code - 32 : code; }, where);
}

Truth TextEquals(const TextValue& a, const TextValue& b) { return TextEquals(a, b.bytes()); }

Truth TextEquals(const TextValue& a, std::string_view constant) {
  return AsTruth(a.bytes() == constant);
}

}  // namespace bookquiz
