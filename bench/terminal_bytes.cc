/*
 * Splits captured terminal output into glyphs, control bytes and escape sequences, and charges
 * their bytes to counters by purpose. Classify walks the bytes once, finds where a sequence ends,
 * asks Bucket for the counter to charge and files the sequence under its Visible spelling. Every
 * byte lands in exactly one counter, so the parts add up to the total. Summary and SequenceList
 * then only format the filled struct.
 */
#include "terminal_bytes.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace bench {

std::string Visible(std::string_view bytes) {
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and get escaped as
  // controls.
  for (unsigned char c : bytes) {
    switch (c) {
      case 0x1b:
        out += "\\e";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\a':
        out += "\\a";
        break;
      // Doubled so that a printed backslash followed by "e" can't be mistaken for ESC.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

namespace {

/// The key under which a sequence is listed: numeric parameters of moves
/// and colours kept, since they are what the bytes buy.
size_t& Bucket(ByteBreakdown& b, std::string_view seq) {
  // Single bytes must be settled first, since everything below reads seq[1].
  if (seq.size() == 1) {
    char c = seq[0];
    if (c == '\r' || c == '\n' || c == '\b') return b.moves;
    return b.other;
  }
  if (seq[1] == '[') {
    char final = seq.back();
    bool priv = seq.size() > 2 && seq[2] == '?';
    // The space before the "q" is what marks DECSCUSR; a "q" without it falls through to other.
    if (final == 'q' && seq[seq.size() - 2] == ' ') return b.cursorLook;
    if (priv && (final == 'h' || final == 'l')) {
      // Drops ESC, "[" and "?" in front and the final letter: "\e[?25l" has 6 bytes, so 2 are
      // kept, "25". A combined list such as "25;1" counts as modes.
      std::string_view params = seq.substr(3, seq.size() - 4);
      return params == "25" ? b.cursorLook : b.modes;
    }
    if (final == 'h' || final == 'l') return b.modes;
    switch (final) {
      case 'm':
        return b.colours;
      case 'H':
      case 'f':
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
      case 'd':
      case 'e':
      case 'a':
      case '`':
        return b.moves;
      case 'J':
      case 'K':
      case 'X':
      case 'L':
      case 'M':
      case 'P':
      case '@':
      case 'S':
      case 'T':
        return b.erases;
      default:
        return b.other;
    }
  }
  // Without the "[", M is a reverse line feed and so a move; "\e[M" deletes lines and was counted
  // with the erases above.
  if (seq[1] == 'M' || seq[1] == 'D' || seq[1] == 'E') return b.moves;
  if (seq[1] == '7' || seq[1] == '8') return b.moves;
  if (seq[1] == '=' || seq[1] == '>') return b.modes;
  return b.other;
}

}  // namespace

ByteBreakdown Classify(std::string_view s) {
  ByteBreakdown b;
  b.total = s.size();
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t start = i;
    // An ESC that ends the input has no kind byte to read, so it is counted as a lone control byte
    // below.
    if (c == 0x1b && i + 1 < s.size()) {
      char kind = s[i + 1];
      i += 2;
      if (kind == '[') {
        while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
               static_cast<unsigned char>(s[i]) <= 0x3f) {
          ++i;
        }
        while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
               static_cast<unsigned char>(s[i]) <= 0x2f) {
          ++i;
        }
        if (i < s.size()) ++i;
      } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
        // String sequences end in BEL or ST.
        while (i < s.size() && s[i] != '\a' &&
               !(s[i] == 0x1b && i + 1 < s.size() && s[i + 1] == '\\')) {
          ++i;
        }
        // BEL is one byte, ST two. Without a terminator, the rest of the input is one sequence.
        if (i < s.size()) i += s[i] == '\a' ? 1 : 2;
      } else if (kind >= 0x20 && kind <= 0x2f) {
        // Further intermediates, then the final byte.
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
        if (i < s.size()) ++i;
      }
      std::string_view seq = s.substr(start, i - start);
      Bucket(b, seq) += seq.size();
      ++b.sequences[Visible(seq)];
    } else if (c < 0x20 || c == 0x7f) {
      ++i;
      std::string_view seq = s.substr(start, 1);
      Bucket(b, seq) += 1;
      ++b.sequences[Visible(seq)];
    } else {
      // A glyph: one ASCII byte or a UTF-8 sequence.
      ++i;
      // A lead byte takes its continuation bytes along: "é" adds 2 to text and 1 to cells.
      if (c >= 0xc0) {
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
      }
      b.text += i - start;
      // A stray continuation byte counts as text but fills no cell.
      if ((c & 0xc0) != 0x80) ++b.cells;
    }
  }
  return b;
}

std::string ByteBreakdown::Summary() const {
  std::ostringstream os;
  const char* sep = "";
  // The separator stays empty until a part has been printed, so skipped zero parts leave no stray
  // comma.
  auto part = [&](const char* name, size_t n) {
    if (!n) return;
    os << sep << name << " " << n;
    sep = ", ";
  };
  part("text", text);
  if (text) os << " (" << cells << (cells == 1 ? " cell)" : " cells)");
  part("moves", moves);
  part("colours", colours);
  part("erases", erases);
  part("cursor look", cursorLook);
  part("modes", modes);
  part("other", other);
  return os.str();
}

std::string ByteBreakdown::SequenceList(size_t limit) const {
  std::vector<std::pair<std::string, int>> v(sequences.begin(), sequences.end());
  // The map hands over its entries sorted by spelling; a stable sort keeps that order among equal
  // counts, so the same output gives the same list.
  std::stable_sort(v.begin(), v.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (v.empty()) return "none";
  std::ostringstream os;
  for (size_t k = 0; k < v.size() && k < limit; ++k) {
    os << (k ? " " : "") << v[k].first;
    if (v[k].second > 1) os << "x" << v[k].second;
  }
  if (v.size() > limit) os << " ...";
  return os.str();
}

}  // namespace bench
