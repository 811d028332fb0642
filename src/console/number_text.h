#ifndef BOOKQUIZ_CONSOLE_NUMBER_TEXT_H_
#define BOOKQUIZ_CONSOLE_NUMBER_TEXT_H_

#include <string>

namespace bookquiz {

/// The printed form of a Single: sign position and digits, no trailing blank.
std::string NumberText(float value);

}  // namespace bookquiz

#endif  // BOOKQUIZ_CONSOLE_NUMBER_TEXT_H_
