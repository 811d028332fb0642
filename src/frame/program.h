#ifndef BOOKQUIZ_FRAME_PROGRAM_H_
#define BOOKQUIZ_FRAME_PROGRAM_H_

#include <cstdint>

#include "platform/platform.h"

namespace bookquiz {

/// Runs the program on `platform`: the start-up steps, then `body` (the
/// quiz loop; tests may pass another) once, then the one ending.  Returns
/// the exit status.
int StartProgram(Platform& platform, void (*body)());

/// Makes `platform` current and puts the program-wide records as they are
/// at start: the console taken over from the display as found (its size
/// and cursor; colours 7 on 0, cursor hidden, key labels off), the
/// generator at its initial state, the text store at its full size, the
/// quiz's variables cleared.  The start's first step; tests begin with it.
void ResetProgramRecords(Platform& platform);

/// The start-up report for too little memory to set the program up.
inline constexpr uint16_t kStartUpOutOfMemory = 0x9802;

/// Whether the memory that setting the program up takes can be had: so
/// little that not even the failure of an allocation could be raised as
/// an exception is met here, before anything is set up.
bool StartUpMemoryAvailable();

/// A start-up failure met before there is a platform to run on: its
/// report (line end, text, line end) written straight to standard output,
/// with nothing allocated.  Returns the exit status, 0, as after every
/// report.  There is no closing key wait: the keyboard was never set up.
int ReportStartUpFailure(uint16_t code);

}  // namespace bookquiz

#endif  // BOOKQUIZ_FRAME_PROGRAM_H_
