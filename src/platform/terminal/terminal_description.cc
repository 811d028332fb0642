#include "platform/terminal/terminal_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/terminal/terminal_cursor.h"
#include "platform/terminal/terminfo_entry.h"
#include "platform/terminal/terminfo_parameters.h"

namespace bookquiz {
namespace {

// ---- The capabilities the program acts on ------------------------------
//
// A capability is a field of TerminalTraits and a line in one of these
// tables; a pair that is used only whole is a line in kPairs; what needs
// more (a colour mode, the cursor's shapes) is a rule in
// TraitsFromDescription.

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
    {"smkx", &TerminalTraits::keypadOn},    {"rmkx", &TerminalTraits::keypadOff},
    {"civis", &TerminalTraits::hideCursor}, {"cnorm", &TerminalTraits::showCursor},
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

/// Strings that are sent only as a pair, one undoing the other: where the
/// description lacks either, neither is sent.
struct PairRule {
  std::string TerminalTraits::*first;
  std::string TerminalTraits::*second;
};
constexpr PairRule kPairs[] = {
    // The keypad mode is switched only where it can be switched back
    // (tek4125 has smkx without rmkx).
    {&TerminalTraits::keypadOn, &TerminalTraits::keypadOff},
    // A description that cannot show the cursor again does not hide it:
    // a cursor shown is better than one lost for the shell after the run.
    {&TerminalTraits::hideCursor, &TerminalTraits::showCursor},
};

// ---- Reading strings ---------------------------------------------------

/// A string capability without its padding ("$<5>", "$<2/>"), or nullopt
/// where the description does not have it, it is empty or too long.
std::optional<std::string> Cleaned(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  std::string text;
  for (size_t at = 0; at < raw->size(); ++at) {
    if (raw->substr(at, 2) == "$<") {
      const size_t end = raw->find('>', at);
      if (end != std::string_view::npos) {
        at = end;
        continue;
      }
    }
    if (text.size() == kMaxControlBytes) return std::nullopt;
    text += (*raw)[at];
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> ReadString(const CompiledEntry& entry, std::string_view name) {
  return Cleaned(entry.String(name));
}

/// The DECSCUSR styles the program asks for, and the terminal's default.
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;
constexpr int kTerminalsDefault = 0;

/// `Ss` expanded for one DECSCUSR style; "" where it cannot be (it asks
/// for a string, or is no parameterized string).
std::string CursorStyle(const std::string& ss, int style) {
  const int parameters[] = {style};
  const std::optional<std::string> expanded = ExpandParameters(ss, parameters);
  std::string cleaned = Cleaned(expanded).value_or("");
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
void AddKeys(const CompiledEntry& entry, std::vector<KeySequence>& keys,
             const KeyCapability (&capabilities)[N]) {
  for (const KeyCapability& capability : capabilities) {
    std::optional<std::string> bytes = ReadString(entry, capability.name);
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

/// The traits `entry` gives.
TerminalTraits TraitsFromDescription(const TerminalEnvironment& environment,
                                     const CompiledEntry& entry) {
  TerminalTraits traits;
  for (const FlagCapability& flag : kFlags) traits.*flag.field = entry.Flag(flag.name);
  for (const StringCapability& string : kStrings)
    traits.*string.field = ReadString(entry, string.name).value_or("");
  for (const FormCapability& form : kForms) traits.*form.field = true;
  for (const FormCapability& form : kForms)
    traits.*form.field = traits.*form.field && ReadString(entry, form.name) == form.form;
  for (const PairRule& pair : kPairs)
    if ((traits.*pair.first).empty() || (traits.*pair.second).empty())
      (traits.*pair.first).clear(), (traits.*pair.second).clear();

  // RGB may be a flag, a number (bits per colour) or a string.
  const bool direct = entry.Flag("RGB") || entry.Number("RGB") > 0 ||
                      ReadString(entry, "RGB").has_value() || entry.Flag("Tc");
  const ColourMode mode = ChooseColourMode(entry.Number("colors"), direct, environment.colorterm);
  traits.truecolor = mode == ColourMode::Direct;
  traits.palette256 = mode == ColourMode::Palette256;

  // The shape is set where the description can set it (an `Ss` asking for
  // numbers alone), and given back with the terminal's own reset, `Se`, or
  // else as its default style (0).  A terminal known to honour DECSCUSR
  // whose description lacks `Ss` keeps the requests of the defaults.
  const std::optional<std::string> ss = ReadString(entry, "Ss");
  if (ss) {
    traits.underlineCursor = CursorStyle(*ss, kBlinkingUnderline);
    traits.blockCursor = CursorStyle(*ss, kBlinkingBlock);
    if (traits.defaultCursor.empty()) traits.defaultCursor = CursorStyle(*ss, kTerminalsDefault);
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
                  ReadString(entry, "Cs"), ReadString(entry, "Cr"));
  return traits;
}

/// Adds the key strings of `entry`.
void ReadKeys(const CompiledEntry& entry, const char* term, std::vector<KeySequence>& keys) {
  AddKeys(entry, keys, kNamedKeys);
  AddKeys(entry, keys, kKeypadKeys);
  if (IsSt(term)) {
    for (const KeySequence& key : kStKeypadOff)
      if (!Listed(keys, key.bytes)) keys.push_back(key);
  }
}

/// The largest compiled entry (term(5)'s limit: string offsets are
/// 16-bit).
constexpr off_t kMaxEntryBytes = 32768;

/// The entry found first along the search path: what it is, and where it
/// is a whole entry, what it holds.
struct FoundEntry {
  TerminfoEntry kind = TerminfoEntry::Missing;
  std::optional<CompiledEntry> entry;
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

/// Looks `term`'s entry up along the search path, and reads and checks
/// the first one found.  The terminfo library, which goes on past a file
/// it cannot read, would take the next one; a broken entry found first is
/// taken here as no description instead, so that what the user put there
/// is not passed over for another terminal's.
FoundEntry LookUpTerminfoEntry(const char* term) {
  FoundEntry found;
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr ||
      std::strcmp(term, ".") == 0 || std::strcmp(term, "..") == 0 || std::strlen(term) > 255)
    return found;
  for (const std::string& directory : TerminfoSearchPath(
           std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"))) {
    // Entries are filed under their first letter, the layout where file
    // names tell case apart.  (ncurses built for file systems that ignore
    // case files them under the letter's code in hexadecimal instead; an
    // entry there is not read, as Debian's ncurses does not read it.)
    const std::string path = directory + '/' + term[0] + '/' + term;
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) continue;
    std::optional<std::string> bytes = ReadEntryFile(path, file);
    if (!bytes) {
      found.kind = TerminfoEntry::Unusable;
    } else {
      found.entry = CompiledEntry::Read(std::move(*bytes));
      found.kind = found.entry ? TerminfoEntry::Readable : TerminfoEntry::Corrupt;
    }
    return found;
  }
  return found;
}

}  // namespace

TerminalEnvironment TerminalEnvironment::OfThisProcess() {
  TerminalEnvironment environment;
  environment.term = std::getenv("TERM");
  environment.colorterm = std::getenv("COLORTERM");
  for (const char* variable : {"KITTY_WINDOW_ID", "VTE_VERSION", "WEZTERM_EXECUTABLE",
                               "ALACRITTY_SOCKET", "ALACRITTY_LOG"})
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
  const FoundEntry found = LookUpTerminfoEntry(environment.term);
  // A hardcopy terminal (tty33's `hc`) or a generic one (dialup's `gn`)
  // cannot show the screen as its description says: its TERM is taken as
  // one without a description, as the terminal libraries take it.
  if (!found.entry || found.entry->Flag("hc") || found.entry->Flag("gn"))
    return TraitsWithoutDescription(environment);
  TerminalTraits traits = TraitsFromDescription(environment, *found.entry);
  if (keys != nullptr) ReadKeys(*found.entry, environment.term, *keys);
  return traits;
}

std::vector<std::string> TerminfoSearchPath(const char* terminfo, const char* home,
                                            const char* terminfoDirs) {
  // The directories of one list separated by colons; an empty member is
  // the system's own directory.
  constexpr std::string_view kSystemDirectory = "/etc/terminfo";
  std::vector<std::string> directories;
  auto add = [&](std::string_view list) {
    while (true) {
      const size_t colon = list.find(':');
      const std::string_view member = list.substr(0, colon);
      directories.emplace_back(member.empty() ? kSystemDirectory : member);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  };
  if (terminfo != nullptr && *terminfo != '\0') add(terminfo);
  if (home != nullptr) add(std::string(home) + "/.terminfo");
  if (terminfoDirs != nullptr && *terminfoDirs != '\0') add(terminfoDirs);
  add("/etc/terminfo:/lib/terminfo:/usr/share/terminfo");
  return directories;
}

ColourMode ChooseColourMode(int colours, bool directColour, const char* colorterm) {
  const bool colortermDirect = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                        std::strcmp(colorterm, "24bit") == 0);
  if (colortermDirect || directColour) return ColourMode::Direct;
  if (colours >= 256) return ColourMode::Palette256;
  return ColourMode::Ansi;
}

}  // namespace bookquiz
