#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <string>

#include "platform/cp437.h"
#include "platform/web/web_keys.h"

// The page's side of the seam lives in web/page.js, as Module.page.

// Draws what changed since the last call.  `cells` holds width x height
// cells of two bytes (character, attribute); shape 0 hides the cursor,
// 1 is the underline, 2 the half block.
EM_JS(void, bookquiz_page_show,
      (const void* cells, int width, int height, int cursorRow, int cursorColumn, int shape),
      { Module.page.show(cells, width, height, cursorRow, cursorColumn, shape); });

EM_JS(void, bookquiz_page_bell, (), { Module.page.bell(); });

// Hours, minutes, seconds and hundredths packed as HHMMSSCC.
EM_JS(int, bookquiz_page_time_of_day, (), { return Module.page.timeOfDay(); });

EM_JS(void, bookquiz_page_log, (const char* text, int length),
      { Module.page.log(UTF8ToString(text, length)); });

// The line being entered: `length` code page 437 bytes, the cursor's index.
EM_JS(void, bookquiz_page_entry, (const char* line, int length, int cursor, int fresh),
      { Module.page.entry(HEAPU8.subarray(line, line + length), cursor, fresh != 0); });

EM_JS(void, bookquiz_page_ended, (int ended), { Module.page.ended(ended != 0); });

EM_JS(void, bookquiz_page_wake, (), { Module.page.wake(); });

// Suspends the program (Asyncify) until the page has input for it.
EM_ASYNC_JS(void, bookquiz_page_wait, (), { await Module.page.waitForInput(); });

namespace bookquiz {

void WebPlatform::Show() {
  for (int bells = display_.TakeBells(); bells > 0; --bells) bookquiz_page_bell();
  const CursorShape look = display_.cursorShape();
  const int shape = look == CursorShape::Underline ? 1 : look == CursorShape::HalfBlock ? 2 : 0;
  static_assert(sizeof(Cell) == 2, "the page reads cells as byte pairs");
  bookquiz_page_show(display_.cells().data(), display_.width(), display_.height(),
                     display_.cursorRow(), display_.cursorColumn(), shape);
}

void WebPlatform::WriteStdout(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) AppendCp437Utf8(text, static_cast<uint8_t>(byte));
  bookquiz_page_log(text.data(), static_cast<int>(text.size()));
}

Key WebPlatform::ReadKey() {
  Show();
  while (keys_.empty()) bookquiz_page_wait();
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

TimeOfDay WebPlatform::LocalTimeOfDay() {
  const int packed = bookquiz_page_time_of_day();
  return TimeOfDay{packed / 1000000, packed / 10000 % 100, packed / 100 % 100, packed % 100};
}

void WebPlatform::Pause(std::chrono::milliseconds duration) {
  Show();
  emscripten_sleep(static_cast<unsigned>(duration.count()));
}

void WebPlatform::Finish() {
  display_.SetCursorShape(CursorShape::Underline);
  Show();
}

void WebPlatform::ShowEntry(std::string_view line, int cursor, bool fresh) {
  bookquiz_page_entry(line.data(), static_cast<int>(line.size()), cursor, fresh ? 1 : 0);
}

void WebPlatform::TakeKey(Key key) {
  if (ended_)
    restartAsked_ = true;
  else
    keys_.push_back(key);
  bookquiz_page_wake();
}

void WebPlatform::TakeClick() {
  if (!ended_) return;
  restartAsked_ = true;
  bookquiz_page_wake();
}

void WebPlatform::WaitForRestart() {
  keys_.clear();
  ended_ = true;
  restartAsked_ = false;
  bookquiz_page_ended(1);
  while (!restartAsked_) bookquiz_page_wait();
  ended_ = false;
  bookquiz_page_ended(0);
}

WebPlatform& ThePage() {
  static WebPlatform page;
  return page;
}

}  // namespace bookquiz

// What the page's event handlers call.
extern "C" {

/// A keydown: the quiz takes the key it stands for, if any.  1 when the
/// page should keep the event from the browser, 0 when the browser should
/// have it too.  Called straight, never through Asyncify's promise path,
/// so the page has the answer while the event is still being handled.
EMSCRIPTEN_KEEPALIVE int bookquiz_key_event(const char* key, const char* code, int modifiers) {
  const bookquiz::WebKeyRoute route =
      bookquiz::RouteWebKey(key, code, static_cast<unsigned>(modifiers));
  if (route.quizKey) bookquiz::ThePage().TakeKey(*route.quizKey);
  return route.browserToo ? 0 : 1;
}

/// Text typed at once: a paste, or a phone keyboard's input.
EMSCRIPTEN_KEEPALIVE void bookquiz_text_typed(const char* utf8) {
  for (const bookquiz::Key& key : bookquiz::KeysFromWebText(utf8)) bookquiz::ThePage().TakeKey(key);
}

/// A key of the table that the page offers as a button (the key labels'
/// Ctrl+T): a character code.
EMSCRIPTEN_KEEPALIVE void bookquiz_control_key(int code) {
  bookquiz::ThePage().TakeKey(bookquiz::Key::Char(static_cast<uint8_t>(code)));
}

EMSCRIPTEN_KEEPALIVE void bookquiz_click() { bookquiz::ThePage().TakeClick(); }

/// The glyph of a code page 437 byte as a code point, for the page's
/// live region of the screen's text.
EMSCRIPTEN_KEEPALIVE int bookquiz_cp437_glyph(int byte) {
  return static_cast<int>(bookquiz::Cp437ToUnicode(static_cast<uint8_t>(byte)));
}

}  // extern "C"
