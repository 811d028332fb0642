// Reading a program's terminal output back as what it spends its bytes on.

#ifndef BOOKQUIZ_BENCH_TERMINAL_BYTES_H_
#define BOOKQUIZ_BENCH_TERMINAL_BYTES_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace bench {

/// Bytes of terminal output by purpose.
struct ByteBreakdown {
  size_t total = 0;
  size_t text = 0;        ///< printed glyphs (UTF-8)
  size_t cells = 0;       ///< cells those glyphs fill
  size_t moves = 0;       ///< cursor moves: CUP, CHA, CUx, CR, LF, BS, ...
  size_t colours = 0;     ///< SGR
  size_t erases = 0;      ///< ED, EL, ECH, scrolls, insert/delete
  size_t cursorLook = 0;  ///< DECTCEM (?25) and DECSCUSR
  size_t modes = 0;       ///< other mode switches (alternate screen, keypad, ...)
  size_t other = 0;       ///< queries, bells, OSC and anything else
  /// Each distinct control sequence, readable, with its count.
  std::map<std::string, int> sequences;

  /// One line: the non-zero parts, e.g. "text 33 (33 cells), moves 12, ...".
  std::string Summary() const;
  /// The sequences that are not text, most frequent first.
  std::string SequenceList(size_t limit = 12) const;
};

ByteBreakdown Classify(std::string_view bytes);

/// The bytes with control characters made visible (ESC as "\e", ...).
std::string Visible(std::string_view bytes);

}  // namespace bench

#endif  // BOOKQUIZ_BENCH_TERMINAL_BYTES_H_
