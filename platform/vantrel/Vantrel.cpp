/*
 * Registers the formats of trace call sites, keeps messages as numbers in a ring, and joins the
 * two into text on reading. MsgDesc collects a format and finish() stores it under the call site's
 * id; startMsg() stamps a message with that id, or with 0 if it is to be dropped, and endMsg()
 * stores it. The shared lock is not recursive, so no method may call another that takes it while
 * holding it.
 */
#include <algorithm>
#include <mutex>
#include <utility>

#include <vantrel/Vantrel.h>
#include <zav/core/Exception.h>
#include <zav/core/Forks.h>

namespace Vantrel {
namespace {

constexpr U32 noMessage = 0;

// Guards the formats and the ring of every trace file. Never destroyed: the destructors of static
// objects may still trace.
std::mutex& traceLock() {
  static auto* const instance = [] {
    auto* const made = new std::mutex;
    Zav::holdAcrossForks<std::mutex, traceLock>();
    return made;
  }();
  return *instance;
}

// Made as the library loads, so that no fork finds it held by another thread.
[[maybe_unused]] std::mutex const& traceLockAtLoad = traceLock();

}  // namespace

constinit TraceHandle* defaultVantrelHandle = nullptr;

MsgDesc::MsgDesc(TraceFile& traceFile, MsgId& id, std::string_view file, unsigned line,
                 bool enabled)
    : traceFile_(traceFile), id_(id), format_{std::string(file), line, enabled, {}, {""}} {}

MsgDesc& MsgDesc::text(std::string_view piece) {
  format_.texts.back() += piece;
  return *this;
}

// Opens a new empty text after the argument, so there is always one text more than there are
// arguments, which lines() relies on.
MsgDesc& MsgDesc::argument(std::string_view kind) {
  if (kind != "i" && kind != "q") Zav::throwRangeException("A trace argument is of kind i or q");
  format_.argumentKinds += kind;
  format_.texts.emplace_back();
  return *this;
}

void MsgDesc::finish() {
  // Of two threads that reach a new call site together, the first one's id stands.
  static std::atomic<U32> lastId = noMessage;
  // The exchange succeeds only while the id is still 0. A call site that already has one, from
  // another thread or for another trace file, keeps it, and the number drawn here goes unused.
  U32 unregistered = noMessage;
  id_.compare_exchange_strong(unregistered, ++lastId);

  std::lock_guard const lock(traceLock());
  traceFile_.formats_.emplace(id_, std::move(format_));
}

Msg& Msg::operator<<(U32 word) {
  if (wordCount_ == words_.size()) Zav::throwRangeException("A trace message is too long");
  words_[wordCount_++] = word;
  return *this;
}

// At least one slot, since the ring's size is a divisor below.
RingBuf::RingBuf(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

Msg RingBuf::startMsg(TraceFile const& traceFile, MsgId const& id) {
  Msg message;
  message.id_ = traceFile.records(id) ? id.load() : noMessage;
  return message;
}

// written_ counts every message stored and never wraps to the ring's size: with 1024 slots, the
// message numbered 1024 overwrites slot 0.
void RingBuf::endMsg(Msg const& message) {
  if (message.id_ == noMessage) return;
  std::lock_guard const lock(traceLock());
  ring_[static_cast<std::size_t>(written_++ % ring_.size())] = message;
}

std::vector<Msg> RingBuf::messages() const {
  std::lock_guard const lock(traceLock());
  std::vector<Msg> kept;
  // Starts at the oldest survivor: after 1030 messages in 1024 slots that is number 6, and before
  // the ring is full it is 0.
  for (U64 n = written_ - std::min<U64>(written_, ring_.size()); n != written_; ++n) {
    kept.push_back(ring_[static_cast<std::size_t>(n % ring_.size())]);
  }
  return kept;
}

bool TraceFile::knows(MsgId const& id) const {
  std::lock_guard const lock(traceLock());
  return formats_.contains(id);
}

bool TraceFile::records(U32 id) const {
  std::lock_guard const lock(traceLock());
  auto const found = formats_.find(id);
  return found != formats_.end() && found->second.enabled;
}

std::vector<TraceFile::Line> TraceFile::lines() const {
  // Copied before locking, because messages() takes the same lock.
  std::vector<Msg> const messages = ring_.messages();
  std::lock_guard const lock(traceLock());
  std::vector<Line> lines;
  for (Msg const& message : messages) {
    MsgFormat const& format = formats_.at(message.id_);
    std::string text = format.texts.front();
    std::size_t word = 0;
    for (std::size_t i = 0; i != format.argumentKinds.size(); ++i) {
      U64 number = message.words_.at(word++);
      // A "q" takes two words, low half first: 5 and then 1 give 4294967301.
      if (format.argumentKinds[i] == 'q') number |= U64{message.words_.at(word++)} << 32;
      text += std::to_string(number) + format.texts[i + 1];
    }
    lines.push_back({format.file, format.line, std::move(text)});
  }
  return lines;
}

}  // namespace Vantrel
