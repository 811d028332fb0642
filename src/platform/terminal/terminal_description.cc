#include "platform/terminal/terminal_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/terminal/terminal_cursor.h"
#include "platform/terminal/terminfo_entry.h"

// term.h defines a macro for every capability name (columns, lines, bell,
// ...): it comes last, and nothing below uses those names.
#include <term.h>

namespace bookquiz {
namespace {

// ---- The capabilities the program acts on ------------------------------
//
// A capability is a field of TerminalTraits and a line in one of these
// tables; what needs more than one capability (a pair that is used only
// whole, a colour mode) is a rule in TraitsFromDescription.

/// Flags, copied as they are.
struct FlagCapability {
  const char* name;
  bool TerminalTraits::*field;
};
constexpr FlagCapability kFlags[] = {
    {"bce", &TerminalTraits::backgroundColourErase},
};

/// Strings the terminal is sent as they are; empty where the description
/// lacks them.
struct StringCapability {
  const char* name;
  std::string TerminalTraits::*field;
};
constexpr StringCapability kStrings[] = {
    {"smkx", &TerminalTraits::keypadOn},     {"rmkx", &TerminalTraits::keypadOff},
    {"civis", &TerminalTraits::hideCursor},  {"cnorm", &TerminalTraits::showCursor},
    {"Se", &TerminalTraits::defaultCursor},
};

/// Controls the renderer writes in their ANSI forms: the field is set
/// where the description lists every one of its controls in that form (a
/// description with other forms, or none, gets a scroll drawn as cells).
struct FormCapability {
  const char* name;
  std::string_view form;
  bool TerminalTraits::*field;
};
constexpr FormCapability kForms[] = {
    {"indn", "\x1b[%p1%dS", &TerminalTraits::scrollUp},
    {"csr", "\x1b[%i%p1%d;%p2%dr", &TerminalTraits::scrollUp},
    {"il", "\x1b[%p1%dL", &TerminalTraits::insertDeleteLines},
    {"dl", "\x1b[%p1%dM", &TerminalTraits::insertDeleteLines},
};

// ---- Reading strings ---------------------------------------------------

/// A string capability without its padding ("$<5>", "$<2/>"), or nullopt
/// where the description does not have it, it is empty or too long.
std::optional<std::string> Cleaned(const char* raw) {
  if (raw == nullptr || raw == reinterpret_cast<const char*>(-1)) return std::nullopt;
  std::string text;
  for (const char* p = raw; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (text.size() == kMaxControlBytes) return std::nullopt;
    text += *p;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> ReadString(const char* name) {
  return Cleaned(tigetstr(const_cast<char*>(name)));
}

/// The DECSCUSR styles the program asks for, and the terminal's default.
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;
constexpr int kTerminalsDefault = 0;

/// `Ss` expanded for one DECSCUSR style; "" where it cannot be.
std::string CursorStyle(const std::string& ss, int style) {
  // Every parameter is given, so the expansion reads only what was passed.
  const char* expanded = tiparm(ss.c_str(), style, 0, 0, 0, 0, 0, 0, 0, 0);
  std::string cleaned = expanded == nullptr ? "" : Cleaned(expanded).value_or("");
  // DECSCUSR's parameter 0 may be left out: the same request, a byte less.
  if (cleaned == "\x1b[0 q") cleaned = "\x1b[ q";
  return cleaned;
}

struct KeyCapability {
  const char* name;
  Key key;
};

constexpr Key Named(KeyId id, uint8_t code = 0) { return Key::Named(id, code); }

/// The editing, cursor and function keys, with xterm's names for the
/// Ctrl forms (kLFT5 is Ctrl+Left).
constexpr KeyCapability kNamedKeys[] = {
    {"kich1", Named(KeyId::Ins)},         {"kdch1", Named(KeyId::Del)},
    {"khome", Named(KeyId::Home)},        {"kend", Named(KeyId::End)},
    {"kcub1", Named(KeyId::Left)},        {"kcuf1", Named(KeyId::Right)},
    {"kcuu1", Named(KeyId::Up)},          {"kcud1", Named(KeyId::Down)},
    {"kpp", Named(KeyId::PgUp)},          {"knp", Named(KeyId::PgDn)},
    {"kcbt", Named(KeyId::ShiftTab)},     {"kLFT5", Named(KeyId::CtrlLeft)},
    {"kRIT5", Named(KeyId::CtrlRight)},   {"kEND5", Named(KeyId::CtrlEnd)},
    {"kHOM5", Named(KeyId::CtrlHome)},    {"kPRV5", Named(KeyId::CtrlPgUp)},
    {"kNXT5", Named(KeyId::CtrlPgDn)},    {"kf1", Named(KeyId::Function, 1)},
    {"kf2", Named(KeyId::Function, 2)},   {"kf3", Named(KeyId::Function, 3)},
    {"kf4", Named(KeyId::Function, 4)},   {"kf5", Named(KeyId::Function, 5)},
    {"kf6", Named(KeyId::Function, 6)},   {"kf7", Named(KeyId::Function, 7)},
    {"kf8", Named(KeyId::Function, 8)},   {"kf9", Named(KeyId::Function, 9)},
    {"kf10", Named(KeyId::Function, 10)}, {"kf11", Named(KeyId::Function, 11)},
    {"kf12", Named(KeyId::Function, 12)},
};

/// The numeric keypad, by its place (ka1 is the upper left key, 7) and
/// by xterm's names for the others: in application mode it still types.
constexpr KeyCapability kKeypadKeys[] = {
    {"ka1", Key::Char('7')},   {"ka2", Key::Char('8')},   {"ka3", Key::Char('9')},
    {"kb1", Key::Char('4')},   {"kb2", Key::Char('5')},   {"kb3", Key::Char('6')},
    {"kc1", Key::Char('1')},   {"kc2", Key::Char('2')},   {"kc3", Key::Char('3')},
    {"kpZRO", Key::Char('0')}, {"kpDOT", Key::Char('.')}, {"kpCMA", Key::Char(',')},
    {"kpADD", Key::Char('+')}, {"kpSUB", Key::Char('-')}, {"kpMUL", Key::Char('*')},
    {"kpDIV", Key::Char('/')}, {"kent", Key::Char(13)},
};

bool Listed(const std::vector<KeySequence>& keys, std::string_view bytes) {
  for (const KeySequence& key : keys)
    if (key.bytes == bytes) return true;
  return false;
}

/// Adds the capabilities' strings that a terminal sends for a key: those
/// that begin with ESC (single control bytes are the decoder's own), each
/// string once.
template <size_t N>
void AddKeys(std::vector<KeySequence>& keys, const KeyCapability (&capabilities)[N]) {
  for (const KeyCapability& capability : capabilities) {
    std::optional<std::string> bytes = ReadString(capability.name);
    if (!bytes || bytes->size() < 2 || (*bytes)[0] != '\x1b' || Listed(keys, *bytes)) continue;
    keys.push_back(KeySequence{*bytes, capability.key});
  }
}

/// Whether `term` names st or one of its variants (st-256color, ...).
bool IsSt(std::string_view term) { return term == "st" || term.starts_with("st-"); }

/// What st sends while its keypad-transmit mode is off (its description
/// lists only the forms of the mode on): Ins, Del and Ctrl+End as
/// controls that would otherwise be taken for other keys (ESC [ P is F1
/// elsewhere).
const KeySequence kStKeypadOff[] = {
    {"\x1b[4h", Key::Named(KeyId::Ins)},
    {"\x1b[P", Key::Named(KeyId::Del)},
    {"\x1b[J", Key::Named(KeyId::CtrlEnd)},
};

/// The plain show of DECTCEM, which changes nothing but the visibility.
constexpr std::string_view kPlainShowCursor = "\x1b[?25h";

/// Whether `control` is a DECSCUSR request (CSI Ps SP q).
bool IsDecscusr(std::string_view control) {
  if (!control.starts_with("\x1b[") || !control.ends_with(" q")) return false;
  for (char c : control.substr(2, control.size() - 4))
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view TermName(const TerminalEnvironment& environment) {
  return environment.term != nullptr ? environment.term : "";
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

/// Whether TERM names a terminal that honours DECSCUSR though its
/// description (where there is one) lacks `Ss`, or such a terminal's
/// variable is set and TERM names no multiplexer standing between (GNU
/// screen and tmux answer the request for themselves).
bool SetsShapeWithoutSs(const TerminalEnvironment& environment) {
  const char* term = environment.term;
  if (term != nullptr && ShapeDefaultByName(term)) return true;
  const bool multiplexer = StartsWith(term, "screen") || StartsWith(term, "tmux");
  return environment.shapeTerminalVariable && !multiplexer;
}

/// The traits the description set up by setupterm gives.
TerminalTraits TraitsFromDescription(const TerminalEnvironment& environment) {
  TerminalTraits traits;
  for (const FlagCapability& flag : kFlags) traits.*flag.field = tigetflag(flag.name) == 1;
  for (const StringCapability& string : kStrings)
    traits.*string.field = ReadString(string.name).value_or("");
  for (const FormCapability& form : kForms) traits.*form.field = true;
  for (const FormCapability& form : kForms)
    traits.*form.field = traits.*form.field && ReadString(form.name) == form.form;

  const int colours = tigetnum("colors");
  const bool direct = tigetflag("RGB") == 1 || tigetnum("RGB") > 0 ||
                      ReadString("RGB").has_value() || tigetflag("Tc") == 1;
  const ColourMode mode = ChooseColourMode(colours < 0 ? -1 : colours, direct,
                                           environment.colorterm);
  traits.truecolor = mode == ColourMode::Direct;
  traits.palette256 = mode == ColourMode::Palette256;

  // The keypad mode is switched only where it can be switched back.
  if (traits.keypadOn.empty() || traits.keypadOff.empty())
    traits.keypadOn.clear(), traits.keypadOff.clear();
  // A description without civis or cnorm cannot hide the cursor; the
  // cursor then stays shown, which is better than a sequence the terminal
  // may print.
  if (traits.hideCursor.empty() || traits.showCursor.empty())
    traits.hideCursor.clear(), traits.showCursor.clear();

  // The shape is set where the description can set it (an `Ss` asking for
  // numbers alone), and given back with the terminal's own reset, `Se`, or
  // else as its default style (0).  A terminal known to honour DECSCUSR
  // whose description lacks `Ss` keeps the requests of the defaults.
  const std::optional<std::string> ss = ReadString("Ss");
  if (ss) {
    traits.underlineCursor = TakesOnlyNumbers(*ss, 1) ? CursorStyle(*ss, kBlinkingUnderline) : "";
    traits.blockCursor = TakesOnlyNumbers(*ss, 1) ? CursorStyle(*ss, kBlinkingBlock) : "";
    if (traits.defaultCursor.empty() && TakesOnlyNumbers(*ss, 1))
      traits.defaultCursor = CursorStyle(*ss, kTerminalsDefault);
  } else if (SetsShapeWithoutSs(environment)) {
    const TerminalTraits defaults;
    traits.underlineCursor = defaults.underlineCursor;
    traits.blockCursor = defaults.blockCursor;
    traits.defaultCursor =
        ShapeDefaultByName(TermName(environment)).value_or(defaults.defaultCursor);
  } else if (IsLinuxConsole(TermName(environment))) {
    SetConsoleCursorSizes(traits);
  } else {
    traits.underlineCursor.clear();
    traits.blockCursor.clear();
  }
  if (traits.underlineCursor.empty() || traits.blockCursor.empty())
    traits.underlineCursor.clear(), traits.blockCursor.clear(), traits.defaultCursor.clear();

  // xterm's cnorm stops the blinking before the plain show (DECTCEM).  A
  // cursor whose shape and blinking are set by DECSCUSR is always shown in
  // a shape the program set (and given back in the terminal's own), so the
  // plain show says all of it.  A cnorm that ends otherwise (the Linux
  // console's sets the cursor's size after the show) stays, and so does
  // GNU screen's, whose every show becomes its host's.
  if (IsDecscusr(traits.underlineCursor) && IsDecscusr(traits.blockCursor) &&
      IsDecscusr(traits.defaultCursor) && traits.showCursor.ends_with(kPlainShowCursor) &&
      !IsGnuScreen(TermName(environment)))
    traits.showCursor = kPlainShowCursor;
  SetCursorColour(traits, TermName(environment), environment.shapeTerminalVariable,
                  ReadString("Cs"), ReadString("Cr"));
  return traits;
}

/// Adds the key strings of the description set up by setupterm.
void ReadKeys(const char* term, std::vector<KeySequence>& keys) {
  AddKeys(keys, kNamedKeys);
  AddKeys(keys, kKeypadKeys);
  if (IsSt(term)) {
    for (const KeySequence& key : kStKeypadOff)
      if (!Listed(keys, key.bytes)) keys.push_back(key);
  }
}

/// The directories the terminfo library looks for entries in, in its
/// order.  An empty member of TERMINFO_DIRS stands for the system's.
std::vector<std::string> TerminfoDirectories() {
  constexpr const char* kSystemDirectory = "/usr/share/terminfo";
  std::vector<std::string> directories;
  if (const char* terminfo = std::getenv("TERMINFO"); terminfo != nullptr && *terminfo != '\0')
    directories.emplace_back(terminfo);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    directories.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr && *list != '\0') {
    std::string_view rest = list;
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view member = rest.substr(0, colon);
      directories.emplace_back(member.empty() ? std::string_view(kSystemDirectory) : member);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", kSystemDirectory})
    directories.emplace_back(system);
  return directories;
}

/// The largest compiled entry the terminfo library reads.
constexpr off_t kMaxEntryBytes = 32768;

/// The entry the library would read: what it is, and where it is a whole
/// entry, the directory it was found in.
struct FoundEntry {
  TerminfoEntry kind = TerminfoEntry::Missing;
  std::string directory;
};

/// The content of the regular file at `path`, of 1 to kMaxEntryBytes
/// bytes, read once; nullopt where it is something else.  The file's kind
/// is known before it is opened (opening a FIFO waits for a writer, a
/// device may do something), and checked again on what was opened.
std::optional<std::string> ReadEntryFile(const std::string& path, const struct stat& found) {
  auto sane = [](const struct stat& file) {
    return S_ISREG(file.st_mode) && file.st_size > 0 && file.st_size <= kMaxEntryBytes;
  };
  if (!sane(found)) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && sane(opened)) {
    // One byte more than the file has: a file grown since is seen.
    std::string content(static_cast<size_t>(opened.st_size) + 1, '\0');
    size_t size = 0;
    while (size < content.size()) {
      const ssize_t got = read(fd, content.data() + size, content.size() - size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      size += static_cast<size_t>(got);
    }
    if (size > 0 && size == static_cast<size_t>(opened.st_size)) {
      content.resize(size);
      bytes = std::move(content);
    }
  }
  close(fd);
  return bytes;
}

/// Looks `term`'s entry up as the library does, and checks the first one
/// found.
FoundEntry LookUpTerminfoEntry(const char* term) {
  FoundEntry entry;
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr ||
      std::strcmp(term, ".") == 0 || std::strcmp(term, "..") == 0 || std::strlen(term) > 255)
    return entry;
  for (const std::string& directory : TerminfoDirectories()) {
    // Entries are filed under their first letter: the one form the
    // library reads where file names tell case apart.  (Its build for file
    // systems that ignore case reads the letter's code in hexadecimal
    // instead; an entry there is never read here.)
    const std::string path = directory + '/' + term[0] + '/' + term;
    struct stat found {};
    if (stat(path.c_str(), &found) != 0) continue;
    const std::optional<std::string> bytes = ReadEntryFile(path, found);
    if (!bytes) {
      entry.kind = TerminfoEntry::Unusable;
    } else if (!TerminfoEntryFault(*bytes).empty()) {
      entry.kind = TerminfoEntry::Corrupt;
    } else {
      entry.kind = TerminfoEntry::Readable;
      entry.directory = directory;
    }
    return entry;
  }
  return entry;
}

}  // namespace

TerminalEnvironment TerminalEnvironment::OfThisProcess() {
  TerminalEnvironment environment;
  environment.term = std::getenv("TERM");
  environment.colorterm = std::getenv("COLORTERM");
  for (const char* variable :
       {"KITTY_WINDOW_ID", "VTE_VERSION", "WEZTERM_EXECUTABLE", "ALACRITTY_SOCKET",
        "ALACRITTY_LOG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
      environment.shapeTerminalVariable = true;
  return environment;
}

TerminalTraits TraitsWithoutDescription(const TerminalEnvironment& environment) {
  TerminalTraits traits;
  traits.truecolor = ChooseColourMode(-1, false, environment.colorterm) == ColourMode::Direct;
  traits.backgroundColourErase = !StartsWith(environment.term, "xterm-kitty");
  traits.scrollUp = !StartsWith(environment.term, "linux");
  if (std::optional<std::string_view> shape = ShapeDefaultByName(TermName(environment)))
    traits.defaultCursor = *shape;
  if (IsLinuxConsole(TermName(environment))) SetConsoleCursorSizes(traits);
  SetCursorColour(traits, TermName(environment), environment.shapeTerminalVariable, std::nullopt,
                  std::nullopt);
  return traits;
}

TerminfoEntry FindTerminfoEntry(const char* term) { return LookUpTerminfoEntry(term).kind; }

TerminalTraits ReadTerminalTraits(const TerminalEnvironment& environment,
                                  std::vector<KeySequence>* keys) {
  const FoundEntry entry = LookUpTerminfoEntry(environment.term);
  if (entry.kind != TerminfoEntry::Readable) return TraitsWithoutDescription(environment);
  // The library is pointed at the directory whose entry was checked, for
  // this call alone: it reads the same file whatever search path it was
  // built with.  No descriptor: the size comes from the display, not from
  // ncurses.
  int status = 0;
  const char* old = std::getenv("TERMINFO");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TERMINFO", entry.directory.c_str(), 1);
  const int setup = setupterm(environment.term, -1, &status);
  if (saved) setenv("TERMINFO", saved->c_str(), 1);
  else unsetenv("TERMINFO");
  if (setup != 0) {  // 0 is OK
    // A hardcopy or generic terminal's description (tty33, dialup) is
    // refused after it was read, and left as the current one.
    if (cur_term != nullptr) del_curterm(cur_term);
    return TraitsWithoutDescription(environment);
  }
  TerminalTraits traits = TraitsFromDescription(environment);
  if (keys != nullptr) ReadKeys(environment.term, *keys);
  del_curterm(cur_term);
  return traits;
}

ColourMode ChooseColourMode(int colours, bool directColour, const char* colorterm) {
  const bool colortermDirect =
      colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  if (colortermDirect || directColour) return ColourMode::Direct;
  if (colours >= 256) return ColourMode::Palette256;
  return ColourMode::Ansi;
}

bool TakesOnlyNumbers(std::string_view capability, int count) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] != '%') continue;
    if (++i == capability.size()) return false;
    const char c = capability[i];
    if (c == '\0') return false;
    auto next = [&]() -> char { return i + 1 < capability.size() ? capability[i + 1] : '\0'; };
    if (c == 'p') {
      // %p1 .. %p9: a parameter pushed.
      const char n = next();
      if (n < '1' || n > '0' + count) return false;
      ++i;
    } else if (c == 'P' || c == 'g') {
      // A variable set or got: a-z dynamic, A-Z static.
      const char n = next();
      if (!((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))) return false;
      ++i;
    } else if (c == '\'') {
      // A character constant, %'c'.
      if (i + 2 >= capability.size() || capability[i + 2] != '\'') return false;
      i += 2;
    } else if (c == '{') {
      // A number constant, %{nn}.
      size_t end = i + 1;
      while (end < capability.size() && digit(capability[end])) ++end;
      if (end == i + 1 || end == capability.size() || capability[end] != '}') return false;
      i = end;
    } else if (std::strchr("%i+-*/m&|^=<>AO!~?te;", c) != nullptr) {
      // A literal %, the increment, an operator or a part of a condition.
    } else {
      // A printf-like output, %[:][flags][width][.precision]conversion, of
      // a number: d, o, x, X or c.  %s (and %l, a string's length) would
      // take the parameter as an address.
      size_t at = i;
      if (capability[at] == ':') ++at;
      while (at < capability.size() && std::strchr("-+# ", capability[at]) != nullptr) ++at;
      while (at < capability.size() && digit(capability[at])) ++at;
      if (at < capability.size() && capability[at] == '.') {
        ++at;
        while (at < capability.size() && digit(capability[at])) ++at;
      }
      if (at == capability.size() || std::strchr("doxXc", capability[at]) == nullptr)
        return false;
      i = at;
    }
  }
  return true;
}

}  // namespace bookquiz
