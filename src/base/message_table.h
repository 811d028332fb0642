#ifndef BOOKQUIZ_BASE_MESSAGE_TABLE_H_
#define BOOKQUIZ_BASE_MESSAGE_TABLE_H_

#include <cstdint>
#include <string_view>

namespace bookquiz {

namespace message {
inline constexpr uint16_t kRedoFromStart = 0x8000;
inline constexpr uint16_t kHitAnyKey = 0x8007;
inline constexpr uint16_t kIn = 0x8008;
inline constexpr uint16_t kModule = 0x800B;
inline constexpr uint16_t kAtAddress = 0x800C;
inline constexpr uint16_t kBreak = 0x800D;
inline constexpr uint16_t kUnprintableError = 0x10FF;
}  // namespace message

/// The program's fixed texts by code; an empty view for a code the table
/// does not hold.
std::string_view MessageText(uint16_t code);

/// The text for failure code `code`: run-time error n (1..255) stands
/// under 0x1000 + n, with "Unprintable error" for one that has none.
std::string_view FailureText(uint16_t code);

}  // namespace bookquiz

#endif  // BOOKQUIZ_BASE_MESSAGE_TABLE_H_
