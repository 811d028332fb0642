#ifndef BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_ENTRY_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_ENTRY_H_

#include <string_view>

namespace bookquiz {

/// What is wrong with the compiled terminfo entry `bytes` (a file's whole
/// content), or "" where it is a whole entry that the terminfo library
/// can read without looking outside what it holds.
///
/// The entry is outside input, and the library trusts much of it (an
/// extended name that is not there, or one past the end of its table,
/// crashes the look-up of any extended capability).  Checked are, in the
/// legacy part: the magic number (0432, or 01036 for 32-bit numbers); the
/// five counts and sizes, none negative and each section within the file;
/// no more booleans, numbers or strings than the library knows, and no
/// string table without strings (the library does not read it); the names
/// ending in a NUL; the byte that aligns the numbers, a NUL; every string
/// offset absent (-1), cancelled (-2), or inside the string table with a
/// NUL before the table's end.  After that, where the file goes on, the
/// extended part, whole: its five counts and sizes (booleans, numbers,
/// strings, items in its table, the table's size), none negative, and no
/// table without capabilities (the library would free it twice); its
/// sections within the file; its string offsets checked as the legacy
/// ones; the number of items the values and names fill; as many strings
/// at the table's start as there are extended strings (the library copies
/// that many); and every capability's name there, inside the table (after
/// the values, where the library looks for the names) and ending in a NUL.
std::string_view TerminfoEntryFault(std::string_view bytes);

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_TERMINFO_ENTRY_H_
