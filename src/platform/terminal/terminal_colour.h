#ifndef BOOKQUIZ_PLATFORM_TERMINAL_COLOUR_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_COLOUR_H_

#include <cstdint>
#include <string>

namespace bookquiz {

struct TerminalTraits;

/// The parts of a cell's attribute byte: foreground 0..15, background
/// 0..7 (PC colour numbers), blink.
constexpr uint8_t Foreground(uint8_t attr) { return attr & 0x0F; }
constexpr uint8_t Background(uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool Blinking(uint8_t attr) { return (attr & 0x80) != 0; }

/// A colour of the pen that is the terminal's own (SGR 39 or 49, or a
/// reset), not one of the PC's.
constexpr uint8_t kDefaultColour = 0xFE;

/// The terminal's current graphic rendition.  `fg` is 0..15 and `bg`
/// 0..7 (PC colour numbers) or kDefaultColour.
struct Pen {
  bool known = false;
  uint8_t fg = 0;
  uint8_t bg = 0;
  bool blink = false;

  /// Whether this pen draws cells in `attr`.
  bool Draws(uint8_t attr) const {
    return known && fg == Foreground(attr) && bg == Background(attr) && blink == Blinking(attr);
  }
  /// The pen that draws `attr`.
  static Pen For(uint8_t attr) {
    return {true, Foreground(attr), Background(attr), Blinking(attr)};
  }
  /// The terminal's own colours, no blink: what a reset (SGR 0) leaves.
  static Pen TerminalDefault() { return {true, kDefaultColour, kDefaultColour, false}; }
};

/// The entry of the 256-colour table (16 to 255: the colour cube and the
/// grey ramp, not the themable first 16) nearest PC colour `pc` (0..15).
int Palette256Entry(int pc);

/// Appends PC colour `pc` (0..15) as the colour names of X take it,
/// "#rrggbb" in the PC palette.
void AppendColourName(std::string& out, int pc);

/// The SGR writer: appends the sequence that takes `pen` to `attr` on a
/// terminal with `traits`' colours (the PC palette as 24-bit colour, the
/// nearest 256-colour entries, or the 16 ANSI colours), and makes `pen`
/// the one that draws `attr`.  Only the parts that change go out, or a
/// reset and every part when that is shorter (or the pen is not known);
/// nothing when the pen already draws `attr`.
void SetPen(std::string& out, Pen& pen, uint8_t attr, const TerminalTraits& traits);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_COLOUR_H_
