/*
 * Turns code page 437 bytes into what a terminal can show, and typed bytes into code points, by
 * way of iconv and UTF-32. Take does the setup: it fills a table of 256 glyph strings, so output
 * is a lookup, and keeps one conversion open for input. A named codeset is taken at construction.
 * One made by OfEnvironment starts with printable ASCII only and is settled from the locale by the
 * first call that needs more, which is why const methods fill mutable members.
 */
#include "platform/terminal/terminal_codeset.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>

#include "platform/cp437.h"

namespace bookquiz {
namespace {

// The value iconv_open returns on failure, so a codeset that iconv does not know and one that
// needs no conversion look the same to the checks below.
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

/// "UTF-8", "utf8", "UTF8" and the like.
bool IsUtf8Name(const std::string& name) {
  // Only letters and digits are kept, in lower case, so "UTF-8" and "utf8" both compare as "utf8".
  std::string letters;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return letters == "utf8";
}

/// The ASCII look-alike of a glyph that the codeset does not have.
char LookAlike(char32_t codePoint) {
  if (codePoint == 0x00A0) return ' ';  // no-break space
  switch (codePoint) {
    case 0x2500:
    case 0x2550:  // horizontal lines
      return '-';
    case 0x2502:
    case 0x2551:  // vertical lines
      return '|';
  }
  // Comes after the straight lines, which lie in the same range: 0x2550 has already returned '-',
  // while the corner 0x255D gets '+'.
  if (codePoint >= 0x2500 && codePoint <= 0x257F) return '+';  // corners, joints
  return '?';
}

/// Whether bytes can go to a terminal as a glyph: no control, C0 or C1.
bool Printable(std::string_view bytes) {
  // Encode reports failure as an empty string, so this is also what sends an unconvertible glyph
  // to its look-alike.
  if (bytes.empty()) return false;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) return false;
  }
  return true;
}

/// The bytes of one code point in the codeset `toCodeset` converts to;
/// empty when it has none.
std::string Encode(iconv_t toCodeset, char32_t codePoint) {
  if (toCodeset == kNoConversion) return "";
  // The low byte goes first whatever the machine's byte order, to match the "UTF-32LE" in Take:
  // 0x2550 becomes 50 25 00 00.
  const uint8_t in[4] = {static_cast<uint8_t>(codePoint), static_cast<uint8_t>(codePoint >> 8),
                         static_cast<uint8_t>(codePoint >> 16),
                         static_cast<uint8_t>(codePoint >> 24)};
  char out[32];
  char* inPointer = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  size_t inLeft = sizeof in;
  char* outPointer = out;
  size_t outLeft = sizeof out;
  // One conversion serves the whole table, so it goes back to its initial state first; a glyph
  // that failed midway must not affect the next.
  iconv(toCodeset, nullptr, nullptr, nullptr, nullptr);
  if (iconv(toCodeset, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1))
    return "";
  // A stateful codeset shifts back at the end: that has to be part of it.
  if (iconv(toCodeset, nullptr, nullptr, &outPointer, &outLeft) == static_cast<size_t>(-1))
    return "";
  return std::string(out, static_cast<size_t>(outPointer - out));
}

/// The codeset's name as nl_langinfo(CODESET) gives it.
std::string LocaleCodesetName() {
  const char* name = nl_langinfo(CODESET);
  return name != nullptr && *name != '\0' ? name : "ANSI_X3.4-1968";
}

}  // namespace

// The range filled here has to match the one Glyph returns without settling, 0x20 to 0x7E.
TerminalCodeset::TerminalCodeset() : settled_(false), fromCodeset_(kNoConversion) {
  for (int byte = 0x20; byte < 0x7F; ++byte) glyphs_[byte].assign(1, static_cast<char>(byte));
}

TerminalCodeset::TerminalCodeset(std::string name, bool utf8) : fromCodeset_(kNoConversion) {
  Take(std::move(name), utf8);
}

void TerminalCodeset::Take(std::string name, bool utf8) const {
  name_ = std::move(name);
  utf8_ = utf8;
  settled_ = true;
  iconv_t toCodeset = kNoConversion;
  if (!utf8_) {
    toCodeset = iconv_open(name_.c_str(), "UTF-32LE");
    // Stays open for typed characters until the destructor closes it; toCodeset is needed only
    // while the table is filled.
    fromCodeset_ = iconv_open("UTF-32LE", name_.c_str());
  }
  for (int byte = 0; byte < 256; ++byte) {
    std::string& glyph = glyphs_[byte];
    // A codeset settled late already holds its ASCII glyphs, so each entry is emptied before it is
    // filled.
    glyph.clear();
    if (utf8_) {
      AppendCp437Utf8(glyph, static_cast<uint8_t>(byte));
      continue;
    }
    const char32_t codePoint = Cp437ToUnicode(static_cast<uint8_t>(byte));
    // Goes around iconv, so letters and digits survive even when the codeset is unknown and Encode
    // returns nothing.
    if (codePoint >= 0x20 && codePoint < 0x7F) {
      glyph.assign(1, static_cast<char>(codePoint));
      continue;
    }
    glyph = Encode(toCodeset, codePoint);
    // In KOI8-R, byte 0xC4 (U+2500) encodes to 0x80, a C1 position, and becomes '-', while 0xCD
    // (U+2550) encodes to 0xA0 and is kept.
    if (!Printable(glyph)) glyph.assign(1, LookAlike(codePoint));
  }
  if (toCodeset != kNoConversion) iconv_close(toCodeset);
}

void TerminalCodeset::SettleFromLocale() const {
  // Has to come before the name is read, as nl_langinfo reports on the current locale. It changes
  // LC_CTYPE for the whole process; if it fails, the locale stays as it was and its codeset is
  // used.
  setlocale(LC_CTYPE, "");
  std::string name = LocaleCodesetName();
  const bool utf8 = IsUtf8Name(name);
  Take(utf8 ? "UTF-8" : std::move(name), utf8);
}

TerminalCodeset::~TerminalCodeset() {
  if (fromCodeset_ != kNoConversion) iconv_close(static_cast<iconv_t>(fromCodeset_));
}

std::shared_ptr<const TerminalCodeset> TerminalCodeset::Utf8() {
  static const std::shared_ptr<const TerminalCodeset> utf8(new TerminalCodeset("UTF-8", true));
  return utf8;
}

std::shared_ptr<const TerminalCodeset> TerminalCodeset::Named(const std::string& name) {
  if (IsUtf8Name(name)) return Utf8();
  return std::shared_ptr<const TerminalCodeset>(new TerminalCodeset(name, false));
}

std::shared_ptr<const TerminalCodeset> TerminalCodeset::OfLocale() {
  return Named(LocaleCodesetName());
}

std::shared_ptr<const TerminalCodeset> TerminalCodeset::OfEnvironment() {
  return std::shared_ptr<const TerminalCodeset>(new TerminalCodeset());
}

void TerminalCodeset::AppendText(std::string& out, std::string_view cp437) const {
  for (char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    // Carriage return and line feed must not reach Glyph, which would give the pictures of bytes
    // 13 and 10.
    if (byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      out += c;
    } else {
      out += Glyph(byte);
    }
  }
}

TerminalCodeset::Decoded TerminalCodeset::DecodeNonUtf8(std::string_view in) const {
  // Has to come first: until the codeset is settled, fromCodeset_ holds no conversion.
  Settle();
  const auto conversion = static_cast<iconv_t>(fromCodeset_);
  if (conversion == kNoConversion || in.empty()) return {Decoded::Invalid, 1};
  // One code point out: iconv stops after the first character.
  uint8_t out[4];
  char* inPointer = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPointer = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  // No state is kept between calls, so a caller that got Short passes the same bytes again with
  // more after them.
  iconv(conversion, nullptr, nullptr, nullptr, nullptr);
  const size_t result = iconv(conversion, &inPointer, &inLeft, &outPointer, &outLeft);
  const int error = result == static_cast<size_t>(-1) ? errno : 0;
  const size_t used = in.size() - inLeft;
  // Output is checked before the error, because a whole character followed by more input normally
  // ends in an error for lack of room. In EUC-JP, A4 A2 'x' fills the four bytes with used at 2,
  // and 'x' is left for the next call.
  if (outLeft == 0 && used > 0) {
    const char32_t codePoint =
        out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    return {Decoded::Done, used, codePoint};
  }
  // The input ended inside a character, as with A4 alone in EUC-JP.
  if (error == EINVAL) return {Decoded::Short, in.size()};
  // A byte that begins no character, or a shift with nothing after it.
  return {Decoded::Invalid, used > 0 ? used : 1};
}

}  // namespace bookquiz
