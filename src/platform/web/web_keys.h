#ifndef BOOKQUIZ_PLATFORM_WEB_WEB_KEYS_H_
#define BOOKQUIZ_PLATFORM_WEB_WEB_KEYS_H_

#include <optional>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace bookquiz {

/// The modifier flags of a browser keyboard event, as the page passes them.
namespace web_modifier {
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kCtrl = 2;
inline constexpr unsigned kAlt = 4;
inline constexpr unsigned kMeta = 8;
inline constexpr unsigned kAltGraph = 16;
}  // namespace web_modifier

/// The PC key that a browser `keydown` stands for, from the event's `key`
/// (the produced text or the key's name, layout-aware) and `code` (the
/// physical key).  No key at all for what the browser should keep: a
/// modifier pressed alone, dead keys and input-method events, Meta
/// combinations, and the paste (Ctrl+Shift+V, Shift+Ins) and copy
/// (Ctrl+Ins) chords.  Keys with no PC counterpart come as Unknown, which
/// the line editor ignores.
std::optional<Key> KeyFromWebEvent(std::string_view key, std::string_view code, unsigned modifiers);

/// Where a browser `keydown` goes: the key the quiz is given, if any, and
/// whether the browser keeps the key's own meaning too (the page then lets
/// the event through).  Keys the quiz does nothing with at all (F1 to F12,
/// chords with no PC counterpart such as Ctrl+plus or Alt+Left, modifiers
/// alone, Meta chords) are the browser's alone; keys that only sound the
/// bell go to both where the browser gives them a meaning (Ctrl+L, Ctrl+G,
/// Ctrl+2, Ctrl+6, Ctrl+minus, Ctrl+PgUp, Ctrl+PgDn, Ctrl+Home, the F-keys
/// with Shift, Ctrl or Alt, Alt with a letter or digit, Shift+Tab, which
/// takes the keyboard back to the page's controls); every other key is the
/// quiz's alone.
struct WebKeyRoute {
  std::optional<Key> quizKey;
  bool browserToo = false;
};
WebKeyRoute RouteWebKey(std::string_view key, std::string_view code, unsigned modifiers);

/// The keys that typed text stands for (a paste, or what a phone's
/// on-screen keyboard puts into the page's text field): each character in
/// code page 437, a line end (CR, LF or CR LF) as Enter, a tab as Tab.
/// Characters that code page 437 lacks, the PC keyboard's reserved 254
/// and 255, and other control characters are left out.
std::vector<Key> KeysFromWebText(std::string_view utf8);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_WEB_WEB_KEYS_H_
