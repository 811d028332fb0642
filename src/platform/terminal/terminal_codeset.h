#ifndef BOOKQUIZ_PLATFORM_TERMINAL_CODESET_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_CODESET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace bookquiz {

/// The character set a terminal's user works in (the codeset of the
/// locale): how the glyph of a code page 437 byte goes out to the terminal
/// and how a character typed at it comes in.
///
/// In UTF-8 every glyph goes out as itself.  In any other codeset a glyph
/// goes out in that codeset where it has one, and as a plain ASCII
/// look-alike otherwise (box drawing as `+`, `-`, `|`, the no-break space
/// as a blank, anything else as `?`); no glyph is ever a control byte, and
/// none holds a byte from 0x80 to 0x9F, which an 8-bit terminal takes for
/// a C1 control.
class TerminalCodeset {
 public:
  static std::shared_ptr<const TerminalCodeset> Utf8();
  /// The codeset of this name (as nl_langinfo(CODESET) gives it).  A name
  /// that the system's character conversion does not know is taken as
  /// ASCII.
  static std::shared_ptr<const TerminalCodeset> Named(const std::string& name);
  /// The codeset of the current locale's LC_CTYPE.
  static std::shared_ptr<const TerminalCodeset> OfLocale();
  /// The codeset of the locale the environment names for LC_CTYPE, which
  /// is set (setlocale(LC_CTYPE, "")) the first time anything but a
  /// printable ASCII glyph is asked for: until then the locale's files
  /// are not read, since printable ASCII is itself in every codeset.
  static std::shared_ptr<const TerminalCodeset> OfEnvironment();

  ~TerminalCodeset();
  TerminalCodeset(const TerminalCodeset&) = delete;
  TerminalCodeset& operator=(const TerminalCodeset&) = delete;

  bool utf8() const {
    Settle();
    return utf8_;
  }
  const std::string& name() const {
    Settle();
    return name_;
  }

  /// The bytes that show the glyph of code page 437 byte `byte`.
  const std::string& Glyph(uint8_t byte) const {
    if (byte < 0x20 || byte >= 0x7F) Settle();
    return glyphs_[byte];
  }

  /// Appends text in code page 437 as a terminal shows it on its own (no
  /// cell screen): every byte as its glyph, control codes included, save
  /// carriage return and line feed, which stay the line ends they are.
  void AppendText(std::string& out, std::string_view cp437) const;

  /// How one typed character at the start of some input reads.
  struct Decoded {
    enum Status : uint8_t { Done, Invalid, Short } status;
    size_t length;  ///< the bytes of the character, or of the invalid part
    char32_t codePoint = 0;
  };
  /// Decodes the character at the start of `in` (which begins with a byte
  /// from 0x80 up) in a codeset other than UTF-8.  Short: the bytes so far
  /// may still become a character.
  Decoded DecodeNonUtf8(std::string_view in) const;

 private:
  TerminalCodeset();
  TerminalCodeset(std::string name, bool utf8);
  /// Takes the codeset of this name: its glyphs and its conversion.
  void Take(std::string name, bool utf8) const;
  /// Sets the locale and takes its codeset, where that is still to do.
  void Settle() const {
    if (!settled_) [[unlikely]]
      SettleFromLocale();
  }
  void SettleFromLocale() const;

  // Filled in once, when first needed (see OfEnvironment): until then only
  // the printable ASCII glyphs are there.
  mutable bool settled_ = true;
  mutable std::string name_;
  mutable bool utf8_ = true;
  mutable std::array<std::string, 256> glyphs_;
  /// The conversion from the codeset to UTF-32 for typed characters
  /// (iconv_t, (void*)-1 when there is none).
  mutable void* fromCodeset_;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_CODESET_H_
