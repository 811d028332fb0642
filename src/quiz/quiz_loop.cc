/*
 * Each pass draws a book number, asks for that book's name, judges the answer and offers another
 * go. The number and both entries travel between the steps in the record Quiz() returns. A wrong
 * answer is not asked again.
 */
#include "quiz/quiz_loop.h"

#include <string_view>

#include "console/console.h"
#include "console/text_item.h"
#include "draw/random_draw.h"
#include "quiz/catalogue.h"

namespace bookquiz {
namespace {

constexpr std::string_view kQuestionStart = "What is the";
constexpr std::string_view kQuestionEnd = "book of the Bible?";
constexpr std::string_view kAnswerPrompt = "Please enter answer: ";
constexpr std::string_view kRight = "GOOD JOB!";
constexpr std::string_view kWrong = "SORRY TRY AGAIN";
constexpr std::string_view kAgainPrompt = "Would you like to go again (y/n)? ";
constexpr std::string_view kDecline = "N";

/// Blue on green.
constexpr int kForeground = 1;
constexpr int kBackground = 2;

}  // namespace

void QuizLoop() {
  QuizVariables& v = Quiz();
  for (;;) {
    ReseedGenerator(static_cast<double>(SecondsSinceMidnight()));
    // Set before the clear, which fills the screen with these colours.
    SetScreenColours(kForeground, kBackground);
    ClearScreen();
    v.bookNumber = DrawBookNumber();

    MoveCursor(8, 15);
    PrintText(kQuestionStart);
    // The number brings its own blanks, as in "the 36 book".
    PrintNumber(v.bookNumber);
    PrintText(kQuestionEnd);
    EndLine();

    MoveCursor(10, 25);
    v.answerText = ReadTextItem(kAnswerPrompt);
    v.selectorCopy = v.bookNumber;

    switch (CheckAnswer(v.selectorCopy, v.bookNumber, v.answerText)) {
      case Verdict::Right:
        MoveCursor(20, 29);
        PrintText(kRight);
        EndLine();
        break;
      case Verdict::Wrong:
        MoveCursor(20, 30);
        PrintText(kWrong);
        EndLine();
        break;
      // No verdict is shown, yet the again prompt still follows.
      case Verdict::NoRow:
        break;
    }

    MoveCursor(22, 15);
    v.againText = ReadTextItem(kAgainPrompt);
    // Both "n" and "N" stop; "no" or an empty line plays on.
    if (TextEquals(UpperCase(v.againText), kDecline)) return;
  }
}

}  // namespace bookquiz
