/*
 * Plays a test's scripted keys to the program and records how it asked for them. ReadKey takes
 * from `keys` and refills that queue from `bursts` when it runs dry, while Pause and the typing
 * methods add to the script. A test has to queue its input before the program reads, because
 * nothing here waits.
 */
#include "support/memory_platform.h"

#include <stdexcept>

namespace bookquiz {

std::string RowText(const Display& display, int row) {
  std::string text;
  for (int column = 1; column <= display.width(); ++column)
    text.push_back(static_cast<char>(display.at(row, column).ch));
  return text;
}

std::string Text(const Display& display, int row, int from, int to) {
  // Columns count from 1 and `to` is included: columns 3 to 5 become substr(2, 3).
  return RowText(display, row)
      .substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

std::string Wait::Text(int row, int from, int to) const {
  std::string text;
  // The cells lie row after row: with a width of 80, row 2, column 3 is index 82.
  for (int column = from; column <= to; ++column)
    text.push_back(
        static_cast<char>(cells[static_cast<size_t>((row - 1) * width + column - 1)].ch));
  return text;
}

bool MemoryPlatform::KeyWaiting() {
  if (!stdinIsConsole) return true;
  return !keys.empty();
}

Key MemoryPlatform::ReadKey() {
  ++keysRead;
  // Recorded before any key is looked for, so even a read that then throws leaves its screen
  // behind.
  if (recordWaits)
    waits.push_back(Wait{screen.cursorShape(), screen.cursorRow(), screen.cursorColumn(),
                         screen.width(), screen.cells()});
  if (keys.empty() && !bursts.empty()) {
    keys.insert(keys.end(), bursts.front().begin(), bursts.front().end());
    bursts.pop_front();
  }
  if (keys.empty()) {
    if (!stdinIsConsole) return Key::Named(KeyId::EndOfInput);
    throw std::logic_error("test script ran out of keys");
  }
  Key key = keys.front();
  keys.pop_front();
  return key;
}

void MemoryPlatform::DiscardTypeAhead() {
  ++discards;
  // Bursts that have not arrived yet are kept, and so is redirected input.
  if (stdinIsConsole) keys.clear();
}

void MemoryPlatform::Pause(std::chrono::milliseconds duration) {
  pauses.push_back(duration);
  keys.insert(keys.end(), keysDuringPause.begin(), keysDuringPause.end());
  keysDuringPause.clear();
}

void MemoryPlatform::Type(std::initializer_list<Key> list) {
  keys.insert(keys.end(), list.begin(), list.end());
}

void MemoryPlatform::TypeText(std::string_view text) {
  for (char c : text) keys.push_back(Key::Char(static_cast<uint8_t>(c)));
}

void MemoryPlatform::TypeSlowly(const std::vector<Key>& list) {
  for (Key key : list) bursts.push_back({key});
}

void MemoryPlatform::TypeBytes(std::string_view bytes) {
  for (char c : bytes) keys.push_back(KeyFromInputByte(static_cast<uint8_t>(c)));
}

}  // namespace bookquiz
