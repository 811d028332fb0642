#ifndef BOOKQUIZ_FRAME_ENDING_H_
#define BOOKQUIZ_FRAME_ENDING_H_

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "platform/platform.h"

namespace bookquiz {

/// The report line (line end, text, location, line end) for a code.
std::string FailureReportText(uint16_t code, FailureLocation location);

/// What an ending calls for, written at the cursor: after the break key
/// the keys typed ahead are thrown away and "*Break*" follows the text;
/// after a failure, its report line.  Nothing for the player's decline.
void WriteEndingMessage(Platform& platform, const ProgramEnding& ending);

/// The one ending sequence, for every way a run ends: what the ending
/// calls for is written at the cursor ("*Break*" after the break key, the
/// report after a failure), then the closing key wait after either, the
/// key label line switched off, and the display given back.  Returns the
/// exit status.
int RunEnding(Platform& platform, const ProgramEnding& ending);

}  // namespace bookquiz

#endif  // BOOKQUIZ_FRAME_ENDING_H_
