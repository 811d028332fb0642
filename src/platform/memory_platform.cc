/*
 * Plays a terminal from queues that a test fills beforehand. Typed keys and bytes join the back of
 * `keys`, and ReadKey takes them from its front; ReadKey and Pause also move keys into it from the
 * other two queues.
 */
#include "platform/memory_platform.h"

#include <stdexcept>

namespace bookquiz {

std::string MemoryDisplay::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= width(); ++column)
    text.push_back(static_cast<char>(at(row, column).ch));
  return text;
}

bool MemoryPlatform::KeyWaiting() {
  if (!stdinIsConsole) return true;
  return !keys.empty();
}

Key MemoryPlatform::ReadKey() {
  screen.Flush();
  ++keysRead;
  // Only one later key moves over per read, so on a console KeyWaiting() is false again once it is
  // taken, however many remain.
  if (keys.empty() && !laterKeys.empty()) {
    keys.push_back(laterKeys.front());
    laterKeys.pop_front();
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
  // Redirected input stays queued, since its bytes were not typed ahead.
  if (stdinIsConsole) keys.clear();
}

void MemoryPlatform::Pause(std::chrono::milliseconds duration) {
  screen.Flush();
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

void MemoryPlatform::TypeBytes(std::string_view bytes) {
  for (char c : bytes) keys.push_back(KeyFromInputByte(static_cast<uint8_t>(c)));
}

}  // namespace bookquiz
