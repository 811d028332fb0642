#ifndef BOOKQUIZ_PLATFORM_KEY_DECODER_H_
#define BOOKQUIZ_PLATFORM_KEY_DECODER_H_

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/terminal_codeset.h"

namespace bookquiz {

/// A key string of one terminal, as its description lists it.
struct KeySequence {
  std::string bytes;
  Key key;
};

/// Turns the bytes that a terminal sends for its keys into PC keys.
/// Bytes may arrive split at any point; a sequence that could still grow
/// (a lone ESC, say) is held until more bytes come or the caller reports
/// that none came in time.
class KeyDecoder {
 public:
  /// How long to wait after a possible sequence start before taking it as
  /// typed on its own (a lone Esc).
  static constexpr std::chrono::milliseconds kEscapeTimeout{50};
  /// The most parameter bytes one escape sequence may carry; a longer one
  /// is skipped to its end without being held, and gives one Unknown key.
  static constexpr size_t kMaxParameterBytes = 32;

  /// Typed characters are read in `codeset` (none: UTF-8); besides the
  /// forms it knows, the decoder takes `terminalKeys` (the strings of the
  /// terminal in use) first, each exactly as listed.
  explicit KeyDecoder(std::shared_ptr<const TerminalCodeset> codeset = nullptr,
                      std::vector<KeySequence> terminalKeys = {})
      : codeset_(std::move(codeset)), terminalKeys_(std::move(terminalKeys)) {}
  explicit KeyDecoder(std::vector<KeySequence> terminalKeys)
      : KeyDecoder(nullptr, std::move(terminalKeys)) {}

  /// Adds bytes read from the terminal.
  void Feed(std::string_view bytes);
  /// The next complete key, if the bytes so far make one.
  std::optional<Key> Next();
  /// Whether a complete key waits to be taken.
  bool HasKey() const { return !keys_.empty(); }
  /// Queues a key that came otherwise than as bytes (the break key, from
  /// a signal) behind the keys decoded so far.
  void Queue(Key key) { keys_.push_back(key); }
  /// Whether bytes are held that might still become a longer sequence.
  bool Pending() const;
  /// No byte came within kEscapeTimeout: resolves what is held.
  void Expire();
  /// Drops every byte and key held (typed-ahead keys discarded).
  void Clear();

 private:
  void Decode(bool expired);
  std::shared_ptr<const TerminalCodeset> codeset_;
  std::vector<KeySequence> terminalKeys_;
  std::string bytes_;
  std::deque<Key> keys_;
  /// Inside an over-long sequence: its bytes are dropped up to its end.
  bool discarding_ = false;
};

}  // namespace bookquiz

#endif  // BOOKQUIZ_PLATFORM_KEY_DECODER_H_
