#include "platform/terminal/terminal_colour.h"

#include <array>

#include "platform/terminal/terminal_traits.h"

namespace bookquiz {
namespace {

/// ANSI colour index of each PC colour 0..7 (PC 1 is blue, ANSI 1 red).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
/// The standard PC (VGA) text palette.
constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

/// Squared distance between two colours.
constexpr int Distance(const Rgb& a, const Rgb& b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

/// The colour of an entry 16..255 of the 256-colour table: a 6x6x6 cube,
/// then 24 greys.
constexpr Rgb Palette256Colour(int index) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

/// The SGR parameter of PC colour `pc` as a foreground or a background.
void AppendColour(std::string& out, bool background, int pc, const TerminalTraits& traits) {
  if (traits.truecolor) {
    const Rgb& rgb = kPcPalette[pc];
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, rgb.r);
    out += ';';
    AppendNumber(out, rgb.g);
    out += ';';
    AppendNumber(out, rgb.b);
  } else if (traits.palette256) {
    out += background ? "48;5;" : "38;5;";
    AppendNumber(out, Palette256Entry(pc));
  } else if (background) {
    AppendNumber(out, 40 + kAnsiOfPc[pc]);
  } else {
    AppendNumber(out, (pc < 8 ? 30 : 90) + kAnsiOfPc[pc & 7]);
  }
}

/// The SGR parameters that bring the pen to `attr`: only the parts that
/// change, or a reset and every part when that is shorter.
std::string PenParameters(const Pen& pen, uint8_t attr, const TerminalTraits& traits) {
  const uint8_t fg = Foreground(attr);
  const uint8_t bg = Background(attr);
  const bool blink = Blinking(attr);
  std::string reset = "0;";
  AppendColour(reset, false, fg, traits);
  reset += ';';
  AppendColour(reset, true, bg, traits);
  if (blink) reset += ";5";
  if (!pen.known) return reset;
  std::string changes;
  auto separate = [&] {
    if (!changes.empty()) changes += ';';
  };
  if (pen.fg != fg) {
    separate();
    AppendColour(changes, false, fg, traits);
  }
  if (pen.bg != bg) {
    separate();
    AppendColour(changes, true, bg, traits);
  }
  if (pen.blink != blink) {
    separate();
    changes += blink ? "5" : "25";
  }
  return changes.size() <= reset.size() ? changes : reset;
}

}  // namespace

int Palette256Entry(int pc) {
  static const std::array<int, 16> entries = [] {
    std::array<int, 16> nearest{};
    for (int colour = 0; colour < 16; ++colour) {
      int best = 16;
      for (int index = 17; index < 256; ++index) {
        if (Distance(Palette256Colour(index), kPcPalette[colour]) <
            Distance(Palette256Colour(best), kPcPalette[colour]))
          best = index;
      }
      nearest[colour] = best;
    }
    return nearest;
  }();
  return entries[pc & 15];
}

void AppendColourName(std::string& out, int pc) {
  constexpr char kHex[] = "0123456789abcdef";
  const Rgb& rgb = kPcPalette[pc & 15];
  out += '#';
  for (int part : {rgb.r, rgb.g, rgb.b}) {
    out += kHex[part >> 4];
    out += kHex[part & 15];
  }
}

void SetPen(std::string& out, Pen& pen, uint8_t attr, const TerminalTraits& traits) {
  if (pen.Draws(attr)) return;
  out += "\x1b[";
  out += PenParameters(pen, attr, traits);
  out += 'm';
  pen = Pen::For(attr);
}

}  // namespace bookquiz
