#ifndef BOOKQUIZ_SUPPORT_LINE_ENTRY_FIXTURE_H_
#define BOOKQUIZ_SUPPORT_LINE_ENTRY_FIXTURE_H_

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "support/fixture.h"
#include "support/memory_platform.h"

namespace bookquiz {

/// Keys from a short script: plain bytes stand for themselves ("\r" is
/// Enter); <Name> is a named key (<Left>, <CtrlEnd>, <F5>, <ShiftF3>,
/// <AltQ>, <Unknown>, <Esc>, <Tab>, <BS>); <^X> is the control code of X
/// (<^@> = 0, <^[> = 27, <^_> = 31); <#nnn> is the character with decimal
/// code nnn.
inline std::vector<Key> Keys(std::string_view script) {
  struct Named {
    std::string_view name;
    Key key;
  };
  static const Named kNames[] = {
      {"Left", Key::Named(KeyId::Left)},
      {"Right", Key::Named(KeyId::Right)},
      {"Up", Key::Named(KeyId::Up)},
      {"Down", Key::Named(KeyId::Down)},
      {"Home", Key::Named(KeyId::Home)},
      {"End", Key::Named(KeyId::End)},
      {"PgUp", Key::Named(KeyId::PgUp)},
      {"PgDn", Key::Named(KeyId::PgDn)},
      {"Ins", Key::Named(KeyId::Ins)},
      {"Del", Key::Named(KeyId::Del)},
      {"CtrlLeft", Key::Named(KeyId::CtrlLeft)},
      {"CtrlRight", Key::Named(KeyId::CtrlRight)},
      {"CtrlEnd", Key::Named(KeyId::CtrlEnd)},
      {"CtrlHome", Key::Named(KeyId::CtrlHome)},
      {"CtrlPgUp", Key::Named(KeyId::CtrlPgUp)},
      {"CtrlPgDn", Key::Named(KeyId::CtrlPgDn)},
      {"ShiftTab", Key::Named(KeyId::ShiftTab)},
      {"CtrlPrtSc", Key::Named(KeyId::CtrlPrtSc)},
      {"CtrlBreak", Key::Named(KeyId::CtrlBreak)},
      {"Unknown", Key::Named(KeyId::Unknown)},
      {"Esc", Key::Char(27)},
      {"Tab", Key::Char(9)},
      {"BS", Key::Char(8)},
  };
  std::vector<Key> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      keys.push_back(Key::Char(static_cast<uint8_t>(script[i])));
      continue;
    }
    size_t close = script.find('>', i + 2);  // "<^>>" is not needed
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
    std::string_view name = script.substr(i + 1, close - i - 1);
    i = close;
    auto number = [&](std::string_view digits) {
      return static_cast<uint8_t>(std::stoi(std::string(digits)));
    };
    if (name.size() == 2 && name[0] == '^') {
      keys.push_back(Key::Char(static_cast<uint8_t>(name[1] & 0x1F)));
    } else if (name[0] == '#') {
      keys.push_back(Key::Char(number(name.substr(1))));
    } else if (name[0] == 'F' && name.size() <= 3) {
      keys.push_back(Key::Named(KeyId::Function, number(name.substr(1))));
    } else if (name.starts_with("ShiftF")) {
      keys.push_back(Key::Named(KeyId::ShiftFunction, number(name.substr(6))));
    } else if (name.starts_with("CtrlF")) {
      keys.push_back(Key::Named(KeyId::CtrlFunction, number(name.substr(5))));
    } else if (name.starts_with("AltF") && name.size() > 4) {
      keys.push_back(Key::Named(KeyId::AltFunction, number(name.substr(4))));
    } else if (name.starts_with("Alt") && name.size() == 4) {
      keys.push_back(Key::Named(KeyId::Alt, static_cast<uint8_t>(name[3])));
    } else {
      bool found = false;
      for (const Named& named : kNames)
        if (named.name == name) {
          keys.push_back(named.key);
          found = true;
        }
      if (!found) throw std::invalid_argument("unknown key name " + std::string(name));
    }
  }
  return keys;
}

/// An in-memory platform that keeps the screen of every wait and the
/// cursor's look when the typed-ahead keys were thrown away.
class ScriptedPlatform : public MemoryPlatform {
 public:
  ScriptedPlatform() { recordWaits = true; }
  void DiscardTypeAhead() override {
    shapeAtDiscard = screen.cursorShape();
    MemoryPlatform::DiscardTypeAhead();
  }
  CursorShape shapeAtDiscard = CursorShape::Underline;
};

/// A fresh platform and console, blue on green and cleared as the quiz
/// has it, for each test.
class LineEntryTest : public ProgramTest<ScriptedPlatform> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    SetScreenColours(1, 2);
    ClearScreen();
  }

  /// Each key typed on its own, while the editor waits.
  void TypeSlowly(std::string_view script) { platform.TypeSlowly(Keys(script)); }
  /// All keys typed at once (a paste).
  void TypeAhead(std::string_view script) { platform.TypeBurst(Keys(script)); }
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_SUPPORT_LINE_ENTRY_FIXTURE_H_
