#ifndef BOOKQUIZ_QUIZ_QUIZ_LOOP_H_
#define BOOKQUIZ_QUIZ_QUIZ_LOOP_H_

#include "base/single.h"
#include "base/text_value.h"

namespace bookquiz {

/// The quiz's four variables; they live for the whole run and every pass
/// writes each before it reads it.
struct QuizVariables {
  Single bookNumber = 0;
  TextValue answerText;
  Single selectorCopy = 0;
  TextValue againText;
};

QuizVariables& Quiz();
/// Zero and empty, as at start.
void ResetQuizVariables();

/// Asks questions until the player declines another, and returns then:
/// the end of the program, the same ending as EndProgram, without an
/// exception to unwind.  Any other end of the run (the break key, a
/// failure) does not return.
void QuizLoop();

}  // namespace bookquiz

#endif  // BOOKQUIZ_QUIZ_QUIZ_LOOP_H_
