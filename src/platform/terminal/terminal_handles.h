#ifndef BOOKQUIZ_PLATFORM_TERMINAL_HANDLES_H_
#define BOOKQUIZ_PLATFORM_TERMINAL_HANDLES_H_

namespace bookquiz {

/// The standard handles as the program found them.  A program started
/// with one of them closed (`bookquiz <&-`) would otherwise see the next
/// descriptor it opens (the terminal opened again, a description file)
/// take that number and be read or written as standard input or output.
struct StandardHandles {
  bool inputClosed = false;
  bool outputClosed = false;
  bool errorClosed = false;

  /// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
  /// that nothing opened later takes one of them, and says which were.
  /// Call before anything else is opened.
  static StandardHandles OpenMissing();
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_TERMINAL_HANDLES_H_
