/*
 * Turns the way a run ended into its closing output. A failure code of 0 leads straight to the
 * clean-up, while the break code and failures first write their text and then hold the screen
 * until a key is pressed. Drawing has to be over before Finish, which gives the display back.
 */
#include "frame/ending.h"

#include <chrono>
#include <string_view>

#include "base/message_table.h"
#include "console/console.h"
#include "console/system_output.h"

namespace bookquiz {
namespace {

constexpr std::string_view kModuleName = "BOOKQUIZ";

/// The pause before the closing key wait, so that keys still being typed
/// when the run stopped do not end the wait at once.
constexpr std::chrono::milliseconds kClosingPause{200};

void ClosingKeyWait(Platform& platform) {
  if (!platform.stdinIsConsole || !platform.stdoutIsConsole) return;
  SystemLineEnd();
  SystemWrite(MessageText(message::kHitAnyKey));
  platform.Pause(kClosingPause);
  platform.DiscardTypeAhead();
  platform.ReadKey();
  SystemLineEnd();
}

}  // namespace

std::string FailureReportText(uint16_t code, FailureLocation location) {
  std::string line = "\r\n";
  line += FailureText(code);
  // Codes from 0x9800 up carry no location: 0x9802 yields just its text, while 5 and 0x9007 get
  // "in module" and the address. Between 0x9400 and 0x97FF the address stays but "in" is left out.
  if (code < 0x9800) {
    if (code < 0x9400) line += MessageText(message::kIn);
    line += MessageText(message::kModule);
    line += kModuleName;
    line += MessageText(message::kAtAddress);
    line += location.Text();
  }
  line += "\r\n";
  return line;
}

void WriteEndingMessage(Platform& platform, const ProgramEnding& ending) {
  if (ending.failureCode == failure::kBreak) {
    platform.DiscardTypeAhead();
    SystemWrite(MessageText(message::kBreak));
  } else if (ending.failureCode != 0) {
    SystemWrite(FailureReportText(ending.failureCode, ending.location));
  }
}

int RunEnding(Platform& platform, const ProgramEnding& ending) {
  WriteEndingMessage(platform, ending);
  if (ending.failureCode != 0) ClosingKeyWait(platform);
  if (Console().KeyLabelsShown) SetKeyLabels(false);
  platform.Finish();
  return 0;
}

}  // namespace bookquiz
