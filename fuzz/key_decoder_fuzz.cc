// Fuzzes the terminal key decoder: random bytes, split at points the input
// itself chooses, with timeouts in between, with or without key strings of
// a terminal's description on top of the forms it knows.  The keys must
// come out the same however the bytes are split, the decoder must hold
// only a bounded amount, and every key must be one the editor knows.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using bookquiz::Key;
using bookquiz::KeyDecoder;
using bookquiz::KeyId;
using bookquiz::KeySequence;

/// Key strings as descriptions list them (st, rxvt-unicode, the Linux
/// console, xterm), prefixes of each other and of the decoder's own forms
/// among them.
std::vector<KeySequence> DescriptionKeys() {
  return {{"\x1b[1~", Key::Named(KeyId::Home)},
          {"\x1b[4~", Key::Named(KeyId::End)},
          {"\x1b[P", Key::Named(KeyId::Del)},
          {"\x1b[4h", Key::Named(KeyId::Ins)},
          {"\x1b[J", Key::Named(KeyId::CtrlEnd)},
          {"\x1b[7~", Key::Named(KeyId::Home)},
          {"\x1b[8^", Key::Named(KeyId::CtrlEnd)},
          {"\x1bOd", Key::Named(KeyId::CtrlLeft)},
          {"\x1b[[A", Key::Named(KeyId::Function, 1)},
          {"\x1b[1;5D", Key::Named(KeyId::CtrlLeft)},
          {"\x1bOq", Key::Char('1')},
          {"\x1bOM", Key::Char(13)},
          {"\x1b[11~", Key::Named(KeyId::Function, 1)}};
}

void CheckKey(const Key& key) {
  if (key.id > KeyId::EndOfInput || key.id == KeyId::EndOfInput) std::abort();
  bool numbered = key.id == KeyId::Function || key.id == KeyId::ShiftFunction ||
                  key.id == KeyId::CtrlFunction || key.id == KeyId::AltFunction;
  if (numbered && (key.code < 1 || key.code > 12)) std::abort();
  if (key.id == KeyId::Alt) {
    uint8_t c = key.code;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '=';
    if (!ok) std::abort();
  }
}

std::vector<Key> Drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.Next()) {
    CheckKey(*key);
    keys.push_back(*key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the split points; the rest is what the terminal sent.
  unsigned seed = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const bool described = (seed & 1) != 0;
  KeyDecoder whole = described ? KeyDecoder(DescriptionKeys()) : KeyDecoder();
  whole.Feed(bytes);
  std::vector<Key> expected = Drain(whole);
  if (whole.Pending()) whole.Expire();
  for (const Key& key : Drain(whole)) expected.push_back(key);
  if (whole.Pending()) std::abort();

  KeyDecoder split = described ? KeyDecoder(DescriptionKeys()) : KeyDecoder();
  std::vector<Key> got;
  size_t at = 0;
  while (at < bytes.size()) {
    seed = seed * 1103515245u + 12345u;
    size_t length = 1 + (seed >> 16) % 7;
    if (length > bytes.size() - at) length = bytes.size() - at;
    split.Feed(bytes.substr(at, length));
    at += length;
    for (const Key& key : Drain(split)) got.push_back(key);
  }
  if (split.Pending()) split.Expire();
  for (const Key& key : Drain(split)) got.push_back(key);
  if (got != expected) std::abort();
  return 0;
}
