#ifndef BOOKQUIZ_PLATFORM_WEB_WEB_PLATFORM_H_
#define BOOKQUIZ_PLATFORM_WEB_WEB_PLATFORM_H_

#include <deque>

#include "platform/platform.h"

namespace bookquiz {

/// The program in a browser page, built with Emscripten and Asyncify.  Both
/// standard handles are the console.  Keys come from the page's event
/// handlers (TakeKey); a read with no key waiting suspends the program and
/// gives the browser back until the next key arrives.
class WebPlatform : public Platform {
 public:
  /// Never reached while standard output is the console; the bytes go to
  /// the browser's console.
  void WriteStdout(std::string_view bytes) override;
  Display& display() override { return display_; }

  bool KeyWaiting() override { return !keys_.empty(); }
  Key ReadKey() override;
  void DiscardTypeAhead() override { keys_.clear(); }
  TimeOfDay LocalTimeOfDay() override;
  void Pause(std::chrono::milliseconds duration) override;
  /// The last screen stays, and the cursor shows again in the PC's
  /// start-up shape, as when the program gives the screen back.
  void Finish() override;
  /// Hands the line to the page, which keeps its text field in step.
  void ShowEntry(std::string_view line, int cursor, bool fresh) override;

  /// A key from the page; wakes a waiting read.
  void TakeKey(Key key);
  /// A click on the screen: only a run that has ended takes it, to start
  /// the next one.
  void TakeClick();
  /// After a run's end: says so on the page and waits (suspended) for a key
  /// or a click, which is not passed on.
  void WaitForRestart();

 private:
  /// Hands the cells and the cursor to the page's script, which draws
  /// what changed on the canvas and keeps the screen's text in the page's
  /// live region; the bells rung since the last time ring first.
  void Show();

  Display display_;
  std::deque<Key> keys_;
  bool ended_ = false;
  bool restartAsked_ = false;
};

/// The page's one platform; the entry point runs the program on it.
WebPlatform& ThePage();

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_WEB_WEB_PLATFORM_H_
