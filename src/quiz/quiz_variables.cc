/*
 * Keeps the one shared record; a reset overwrites it in place.
 */
#include "quiz/quiz_loop.h"

namespace bookquiz {
namespace {
QuizVariables variables;
}  // namespace

QuizVariables& Quiz() { return variables; }

void ResetQuizVariables() { variables = QuizVariables{}; }

}  // namespace bookquiz
