// Fuzzes the web page's key mapping with what a browser page can hand it:
// any `key` and `code` strings of a keydown with any modifiers, and any
// text typed at once (a paste, a phone keyboard).  Every key must be one
// the editor knows; typed text must give only characters the PC keyboard
// types, Tab and Enter; ASCII text must give exactly its characters; and
// text split where an ASCII character starts must give the same keys as
// the whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/web/web_keys.h"

namespace {

using bookquiz::Key;
using bookquiz::KeyId;

void CheckEventKey(const Key& key) {
  if (key.id == KeyId::EndOfInput) std::abort();
  const bool numbered = key.id == KeyId::Function || key.id == KeyId::ShiftFunction ||
                        key.id == KeyId::CtrlFunction || key.id == KeyId::AltFunction;
  if (numbered && (key.code < 1 || key.code > 12)) std::abort();
  if (key.id == KeyId::Alt) {
    const uint8_t c = key.code;
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '=')) std::abort();
  }
  // The PC keyboard never types 254 or 255 as characters.
  if (key.id == KeyId::Character && key.code >= 254) std::abort();
}

void CheckTypedKey(const Key& key) {
  if (key.id != KeyId::Character) std::abort();
  const uint8_t c = key.code;
  if (!(c == 9 || c == 13 || (c >= 32 && c != 127 && c < 254))) std::abort();
}

/// What ASCII text types, written out plainly.
std::vector<Key> AsciiModel(std::string_view text) {
  std::vector<Key> keys;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '\r' || c == '\n')
      keys.push_back(Key::Char(13));
    else if (c == '\t')
      keys.push_back(Key::Char(9));
    else if (c >= 32 && c < 127)
      keys.push_back(Key::Char(static_cast<uint8_t>(c)));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned modifiers = data[0] & 31;
  const uint8_t splitSeed = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  // A keydown: `key` up to the first NUL, `code` after it.
  const size_t nul = rest.find('\0');
  const std::string_view key = rest.substr(0, nul);
  const std::string_view code =
      nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
  const std::optional<Key> fromEvent = bookquiz::KeyFromWebEvent(key, code, modifiers);
  if (fromEvent) CheckEventKey(*fromEvent);
  if ((modifiers & bookquiz::web_modifier::kMeta) != 0 && fromEvent) std::abort();

  // Typed text: the same bytes.
  const std::vector<Key> whole = bookquiz::KeysFromWebText(rest);
  for (const Key& typed : whole) CheckTypedKey(typed);
  bool ascii = true;
  for (char c : rest) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  if (ascii && whole != AsciiModel(rest)) std::abort();

  // Split where an ASCII character starts (not inside a CR LF).
  if (!rest.empty()) {
    const size_t at = splitSeed % (rest.size() + 1);
    const bool boundary = at == rest.size() || static_cast<uint8_t>(rest[at]) < 0x80;
    const bool insideLineEnd =
        at > 0 && at < rest.size() && rest[at - 1] == '\r' && rest[at] == '\n';
    if (boundary && !insideLineEnd) {
      std::vector<Key> parts = bookquiz::KeysFromWebText(rest.substr(0, at));
      const std::vector<Key> tail = bookquiz::KeysFromWebText(rest.substr(at));
      parts.insert(parts.end(), tail.begin(), tail.end());
      if (parts != whole) std::abort();
    }
  }
  return 0;
}
