#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace bookquiz {
namespace {

using namespace web_modifier;

std::string Describe(const std::optional<Key>& key) {
  if (!key) return "browser's";
  return std::to_string(static_cast<int>(key->id)) + ":" + std::to_string(key->code);
}

struct EventCase {
  const char* key;
  const char* code;
  unsigned modifiers;
  std::optional<Key> expected;
};

constexpr std::optional<Key> kBrowsers = std::nullopt;
constexpr Key kUnknown = Key::Named(KeyId::Unknown);

TEST(KeyFromWebEventTest, MapsBrowserKeysToTheKeyTable) {
  const EventCase cases[] = {
      // Characters, through code page 437.
      {"a", "KeyA", 0, Key::Char('a')},
      {"A", "KeyA", kShift, Key::Char('A')},
      {" ", "Space", 0, Key::Char(' ')},
      {"\xC3\xA9", "KeyE", 0, Key::Char(130)},         // é
      {"\xC2\xBD", "Digit5", kShift, Key::Char(171)},  // ½
      {"\xE2\x82\xAC", "KeyE", 0, kUnknown},           // € is not in code page 437
      {"\xC2\xB2", "Backquote", 0, Key::Char(253)},    // ², which the editor ignores
      {"\xE2\x96\xA0", "KeyX", 0, kUnknown},           // ■ (254), a special key on the PC
      // Enter, Backspace, Tab and Esc, plain and with modifiers.
      {"Enter", "Enter", 0, Key::Char(13)},
      {"Enter", "NumpadEnter", 0, Key::Char(13)},
      {"Enter", "Enter", kCtrl, Key::Char(10)},
      {"Backspace", "Backspace", 0, Key::Char(8)},
      {"Backspace", "Backspace", kCtrl, Key::Char(127)},
      {"Tab", "Tab", 0, Key::Char(9)},
      {"Tab", "Tab", kShift, Key::Named(KeyId::ShiftTab)},
      {"Escape", "Escape", 0, Key::Char(27)},
      // Cursor and editing keys.
      {"ArrowLeft", "ArrowLeft", 0, Key::Named(KeyId::Left)},
      {"ArrowLeft", "ArrowLeft", kCtrl, Key::Named(KeyId::CtrlLeft)},
      {"ArrowRight", "ArrowRight", kCtrl, Key::Named(KeyId::CtrlRight)},
      {"ArrowUp", "ArrowUp", 0, Key::Named(KeyId::Up)},
      {"Home", "Home", 0, Key::Named(KeyId::Home)},
      {"Home", "Home", kCtrl, Key::Named(KeyId::CtrlHome)},
      {"End", "End", 0, Key::Named(KeyId::End)},
      {"End", "End", kCtrl, Key::Named(KeyId::CtrlEnd)},
      {"PageUp", "PageUp", kCtrl, Key::Named(KeyId::CtrlPgUp)},
      {"Insert", "Insert", 0, Key::Named(KeyId::Ins)},
      {"Delete", "Delete", 0, Key::Named(KeyId::Del)},
      {"ArrowLeft", "ArrowLeft", kAlt, kUnknown},
      // F-keys, alone and with Shift, Ctrl or Alt.
      {"F1", "F1", 0, Key::Named(KeyId::Function, 1)},
      {"F12", "F12", kShift, Key::Named(KeyId::ShiftFunction, 12)},
      {"F5", "F5", kCtrl, Key::Named(KeyId::CtrlFunction, 5)},
      {"F10", "F10", kAlt, Key::Named(KeyId::AltFunction, 10)},
      {"F13", "F13", 0, kBrowsers},
      // Ctrl with letters follows the layout; another script falls back to
      // the physical key.  The PC's other Ctrl characters by position.
      {"c", "KeyC", kCtrl, Key::Char(3)},
      {"a", "KeyQ", kCtrl, Key::Char(1)},         // AZERTY
      {"\xD1\x84", "KeyA", kCtrl, Key::Char(1)},  // Cyrillic ф
      {"T", "KeyT", kCtrl | kShift, Key::Char(20)},
      {"[", "BracketLeft", kCtrl, Key::Char(27)},
      {"\\", "Backslash", kCtrl, Key::Char(28)},
      {"]", "BracketRight", kCtrl, Key::Char(29)},
      {"6", "Digit6", kCtrl, Key::Char(30)},
      {"-", "Minus", kCtrl, Key::Char(31)},
      {"2", "Digit2", kCtrl, Key::Char(0)},
      {"1", "Digit1", kCtrl, kUnknown},
      // Alt with letters, digits, '-' and '=' by the physical key (macOS
      // Option gives another character in `key`).
      {"a", "KeyA", kAlt, Key::Named(KeyId::Alt, 'A')},
      {"\xC3\xA5", "KeyA", kAlt, Key::Named(KeyId::Alt, 'A')},  // å
      {"7", "Digit7", kAlt, Key::Named(KeyId::Alt, '7')},
      {"=", "Equal", kAlt, Key::Named(KeyId::Alt, '=')},
      {",", "Comma", kAlt, kUnknown},
      // AltGr types its character, also where it is reported as Ctrl+Alt.
      {"@", "KeyQ", kCtrl | kAlt | kAltGraph, Key::Char('@')},
      {"x", "KeyX", kCtrl | kAlt, kUnknown},
      // Ctrl+Break and Ctrl+PrtSc.
      {"Cancel", "Pause", kCtrl, Key::Named(KeyId::CtrlBreak)},
      {"Pause", "Pause", kCtrl, Key::Named(KeyId::CtrlBreak)},
      {"Pause", "Pause", 0, kUnknown},
      {"PrintScreen", "PrintScreen", kCtrl, Key::Named(KeyId::CtrlPrtSc)},
      // What the browser keeps: modifiers alone, dead keys, input methods,
      // Meta chords, the clipboard chords.
      {"Shift", "ShiftLeft", kShift, kBrowsers},
      {"Control", "ControlLeft", kCtrl, kBrowsers},
      {"Dead", "BracketLeft", 0, kBrowsers},
      {"Unidentified", "", 0, kBrowsers},
      {"Process", "KeyA", 0, kBrowsers},
      {"v", "KeyV", kMeta, kBrowsers},
      {"V", "KeyV", kCtrl | kShift, kBrowsers},
      {"Insert", "Insert", kShift, kBrowsers},
      {"Insert", "Insert", kCtrl, kBrowsers},
      {"v", "KeyV", kCtrl, Key::Char(22)},  // Ctrl+V alone is the PC's
      {"PrintScreen", "PrintScreen", 0, kBrowsers},
  };
  for (const EventCase& c : cases) {
    EXPECT_EQ(Describe(KeyFromWebEvent(c.key, c.code, c.modifiers)), Describe(c.expected))
        << "key \"" << c.key << "\" code " << c.code << " modifiers " << c.modifiers;
  }
}

TEST(RouteWebKeyTest, LeavesTheBrowserItsKeysWhereTheQuizDoesNothingWithThem) {
  struct RouteCase {
    const char* key;
    const char* code;
    unsigned modifiers;
    std::optional<Key> quiz;
    bool browserToo;
  };
  const RouteCase cases[] = {
      // The quiz's alone: typing, editing, Enter, Tab, the Ctrl keys it acts on,
      // and the bell keys that mean nothing to the browser.
      {"a", "KeyA", 0, Key::Char('a'), false},
      {"Enter", "Enter", 0, Key::Char(13), false},
      {"Tab", "Tab", 0, Key::Char(9), false},
      {"Backspace", "Backspace", 0, Key::Char(8), false},
      {"ArrowLeft", "ArrowLeft", kCtrl, Key::Named(KeyId::CtrlLeft), false},
      {"Home", "Home", 0, Key::Named(KeyId::Home), false},
      {"r", "KeyR", kCtrl, Key::Char(18), false},  // Ins, not reload
      {"c", "KeyC", kCtrl, Key::Char(3), false},
      {"Enter", "Enter", kCtrl, Key::Char(10), false},
      {"ArrowUp", "ArrowUp", 0, Key::Named(KeyId::Up), false},  // no scrolling under the quiz
      {"PageDown", "PageDown", 0, Key::Named(KeyId::PgDn), false},
      // The browser's alone: the quiz does nothing with them.
      {"F5", "F5", 0, std::nullopt, true},
      {"F11", "F11", 0, std::nullopt, true},
      {"F12", "F12", 0, std::nullopt, true},
      {"=", "Equal", kCtrl, std::nullopt, true},  // zoom in
      {"+", "Equal", kCtrl | kShift, std::nullopt, true},
      {"0", "Digit0", kCtrl, std::nullopt, true},            // zoom reset
      {"ArrowLeft", "ArrowLeft", kAlt, std::nullopt, true},  // back
      {"Shift", "ShiftLeft", kShift, std::nullopt, true},
      {"Meta", "MetaLeft", kMeta, std::nullopt, true},
      {"l", "KeyL", kMeta, std::nullopt, true},
      {"V", "KeyV", kCtrl | kShift, std::nullopt, true},  // paste
      {"Insert", "Insert", kShift, std::nullopt, true},
      // Both: the quiz sounds its bell, the browser does what it does.
      {"l", "KeyL", kCtrl, Key::Char(12), true},   // address bar
      {"-", "Minus", kCtrl, Key::Char(31), true},  // zoom out
      {"2", "Digit2", kCtrl, Key::Char(0), true},
      {"PageUp", "PageUp", kCtrl, Key::Named(KeyId::CtrlPgUp), true},
      {"F5", "F5", kCtrl, Key::Named(KeyId::CtrlFunction, 5), true},
      {"F4", "F4", kAlt, Key::Named(KeyId::AltFunction, 4), true},
      {"d", "KeyD", kAlt, Key::Named(KeyId::Alt, 'D'), true},
      {"Tab", "Tab", kShift, Key::Named(KeyId::ShiftTab), true},
  };
  for (const RouteCase& c : cases) {
    const WebKeyRoute route = RouteWebKey(c.key, c.code, c.modifiers);
    EXPECT_EQ(Describe(route.quizKey), Describe(c.quiz))
        << "key \"" << c.key << "\" code " << c.code << " modifiers " << c.modifiers;
    EXPECT_EQ(route.browserToo, c.browserToo)
        << "key \"" << c.key << "\" code " << c.code << " modifiers " << c.modifiers;
  }
}

TEST(KeysFromWebTextTest, TypesPastedTextAsKeys) {
  struct TextCase {
    const char* text;
    std::vector<Key> expected;
  };
  const TextCase cases[] = {
      {"ab", {Key::Char('a'), Key::Char('b')}},
      {"a\r\nb\nc\r",
       {Key::Char('a'), Key::Char(13), Key::Char('b'), Key::Char(13), Key::Char('c'),
        Key::Char(13)}},
      {"\t\xC3\xA9", {Key::Char(9), Key::Char(130)}},
      // Characters that code page 437 lacks, other controls, the reserved
      // 254 and 255, and malformed UTF-8 are left out.
      {"\xE2\x82\xAC"
       "x\x01\x7F\xC2\xA0"
       "y\xFF\xC3",
       {Key::Char('x'), Key::Char('y')}},
      {"", {}},
  };
  for (const TextCase& c : cases) {
    const std::vector<Key> keys = KeysFromWebText(c.text);
    std::string got, want;
    for (const Key& k : keys) got += Describe(k) + " ";
    for (const Key& k : c.expected) want += Describe(k) + " ";
    EXPECT_EQ(got, want) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace bookquiz
