#ifndef BOOKQUIZ_BASE_SINGLE_H_
#define BOOKQUIZ_BASE_SINGLE_H_

namespace bookquiz {

/// The type of every numeric variable of the quiz: an IEEE-754 single.
/// Work between stored values is done in double and rounded to Single only
/// when the result is stored.
using Single = float;

static_assert(sizeof(Single) == 4, "Single must be a 32-bit float");

}  // namespace bookquiz

#endif  // BOOKQUIZ_BASE_SINGLE_H_
