// Fuzzes the whole program on the in-memory platform: random key streams
// (any key the keyboard can deliver, typed ahead or while the program
// waits, or the bytes of a redirected standard input) and random clock
// readings, into StartProgram with the quiz, with standard input and
// output each a console or not.
//
// Every run must end through the one ending: StartProgram returns status
// 0 with no exception, the display given back once (Finish) and no key
// read after it.  Whenever the program waits (a key, a pause, the end)
// the screen is the 80x25 one, every cell in an attribute the run has
// used (the display's own 7 on 0, or one the console has held), the
// cursor on the screen.  Once the quiz's variables are released the text
// store is back to its level before the run.
//
// A console's keys run out before the run may have ended; the platform
// then types the break key and, for the closing key wait, one key more.
// A run that asks for more than that does not end.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "base/text_value.h"
#include "console/console.h"
#include "frame/program.h"
#include "quiz/quiz_loop.h"
#include "platform/platform.h"
#include "support/memory_platform.h"
#include "invariant.h"

namespace {

using bookquiz::Key;
using bookquiz::KeyId;
using bookquiz::TimeOfDay;

constexpr const char* kInvariantOwner = "program";

/// The keys that only the keyboard delivers, each with the codes it can
/// carry (the key decoder never gives another).
Key NamedKey(uint8_t which, uint8_t code) {
  static constexpr char kAltCodes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-=";
  const auto id = static_cast<KeyId>(which % static_cast<int>(KeyId::EndOfInput));
  switch (id) {
    case KeyId::Function:
    case KeyId::ShiftFunction:
    case KeyId::CtrlFunction:
    case KeyId::AltFunction:
      return Key::Named(id, static_cast<uint8_t>(1 + code % 12));
    case KeyId::Alt:
      return Key::Named(id, static_cast<uint8_t>(kAltCodes[code % (sizeof kAltCodes - 1)]));
    case KeyId::Character:
      return Key::Char(code);
    default:
      return Key::Named(id);
  }
}

class FuzzPlatform : public bookquiz::MemoryPlatform {
 public:
  explicit FuzzPlatform(std::string_view clock) : clock_(clock) {}

  Key ReadKey() override {
    EXPECT(finishes == 0);
    CheckScreen();
    if (stdinIsConsole && keys.empty() && bursts.empty()) {
      EXPECT(++keysAfterScript <= 2);
      keys.push_back(keysAfterScript == 1 ? Key::Named(KeyId::CtrlBreak) : Key::Char(' '));
    }
    return MemoryPlatform::ReadKey();
  }

  void Pause(std::chrono::milliseconds duration) override {
    EXPECT(finishes == 0);
    CheckScreen();
    MemoryPlatform::Pause(duration);
  }

  void Finish() override {
    ++finishes;
    CheckScreen();
    MemoryPlatform::Finish();
  }

  /// The clock's readings, four bytes each, over and over.
  TimeOfDay LocalTimeOfDay() override {
    if (clock_.size() < 4) return TimeOfDay{13, 45, 27, 38};
    if (clockAt_ + 4 > clock_.size()) clockAt_ = 0;
    auto byte = [&](int n) { return static_cast<uint8_t>(clock_[clockAt_ + n]); };
    TimeOfDay time{byte(0) % 24, byte(1) % 60, byte(2) % 60, byte(3) % 100};
    clockAt_ += 4;
    return time;
  }

  int finishes = 0;
  int keysAfterScript = 0;

 private:
  void CheckScreen() {
    const bookquiz::Display& s = screen;
    EXPECT(s.width() == 80 && s.height() == 25);
    EXPECT(s.cells().size() == 80u * 25u);
    EXPECT(s.cursorRow() >= 1 && s.cursorRow() <= 25);
    EXPECT(s.cursorColumn() >= 1 && s.cursorColumn() <= 80);
    attributes_.insert(bookquiz::Console().attribute);
    for (const bookquiz::Cell& cell : s.cells()) EXPECT(attributes_.count(cell.attr) == 1);
  }

  std::string_view clock_;
  size_t clockAt_ = 0;
  /// The display's own colours at start, and each the console has held.
  std::set<uint8_t> attributes_{0x07};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: which handles are consoles; byte 1: how many clock readings
  // follow; then the keys.
  const uint8_t handles = data[0];
  const size_t clockBytes = std::min<size_t>(size - 2, 4u * (data[1] % 16));
  const std::string_view clock(reinterpret_cast<const char*>(data + 2), clockBytes);
  const std::string_view script(reinterpret_cast<const char*>(data + 2 + clockBytes),
                                size - 2 - clockBytes);

  FuzzPlatform platform(clock);
  platform.stdinIsConsole = (handles & 1) != 0;
  platform.stdoutIsConsole = (handles & 2) != 0;
  if (platform.stdinIsConsole) {
    // 0xEF starts a burst (keys that come once the program waits, typed
    // ahead of each other); 0xF0 and up, with the byte after, a named key;
    // any other byte the character key with that code.
    std::vector<Key> burst;
    for (size_t i = 0; i < script.size(); ++i) {
      const auto byte = static_cast<uint8_t>(script[i]);
      if (byte == 0xEF) {
        if (!burst.empty()) platform.TypeBurst(std::move(burst));
        burst.clear();
      } else if (byte >= 0xF0) {
        const uint8_t code = i + 1 < script.size() ? static_cast<uint8_t>(script[++i]) : 0;
        burst.push_back(NamedKey(byte, code));
      } else {
        burst.push_back(Key::Char(byte));
      }
    }
    if (!burst.empty()) platform.TypeBurst(std::move(burst));
  } else {
    platform.TypeBytes(script);
  }

  bookquiz::ResetQuizVariables();
  const size_t level = bookquiz::TextStore::used();
  const int status = bookquiz::StartProgram(platform, &bookquiz::QuizLoop);
  EXPECT(status == 0);
  EXPECT(platform.finishes == 1);
  EXPECT(bookquiz::TextStore::used() <= bookquiz::TextStore::capacity());
  bookquiz::ResetQuizVariables();
  EXPECT(bookquiz::TextStore::used() == level);
  bookquiz::SetCurrentPlatform(nullptr);
  return 0;
}
