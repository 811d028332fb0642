#ifndef BOOKQUIZ_FRAME_PROGRAM_H_
#define BOOKQUIZ_FRAME_PROGRAM_H_

#include "platform/platform.h"

namespace bookquiz {

/// Runs the program on `platform`: the start-up steps, then `body` (the
/// quiz loop; tests may pass another) once, then the one ending.  Returns
/// the exit status.
int StartProgram(Platform& platform, void (*body)());

}  // namespace bookquiz

#endif  // BOOKQUIZ_FRAME_PROGRAM_H_
