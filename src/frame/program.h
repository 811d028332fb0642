#ifndef BOOKQUIZ_FRAME_PROGRAM_H_
#define BOOKQUIZ_FRAME_PROGRAM_H_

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

}  // namespace bookquiz

#endif  // BOOKQUIZ_FRAME_PROGRAM_H_
