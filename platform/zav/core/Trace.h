#pragma once

// Text tracing, switched per facility and level. All of it may be used from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include <zav/core/Types.h>

namespace Zav {

struct TraceMessage {
  std::string_view facility;
  unsigned level;
  std::string_view file;
  unsigned line;
  std::string_view function;
  std::string_view text;
};

/// Switches one level, 0 to 31, of a facility, which need not have been used yet.
void traceEnabledIs(std::string_view facility, unsigned level, bool enabled);

using TraceSink = std::function<void(TraceMessage const&)>;

/// Where messages go from now on; with no sink, to the standard error stream.
void traceSinkIs(TraceSink sink);

/// A source file's way to its facility. It is constant-initialised and never destroyed, so it works
/// at any time in the life of the process.
class TraceHandle {
 public:
  /// `onAtFirst`: whether all levels start switched on, should this handle create the facility.
  constexpr TraceHandle(char const* facility, bool onAtFirst)
      : facility_(facility), onAtFirst_(onAtFirst) {}

  char const* facility() const { return facility_; }

  // Until its first use the handle looks at levels that are all on. That sends it to `confirm`,
  // which finds the facility, so a level that is off costs one test and no check for first use.
  bool enabled(unsigned level) const { return has(level) && confirm(level); }

 private:
  bool has(unsigned level) const {
    return level < 32 &&
           (levels_.load(std::memory_order_acquire)->load(std::memory_order_relaxed) >> level & 1);
  }
  [[gnu::cold]] bool confirm(unsigned level) const;

  static std::atomic<U32> const allLevels_;

  char const* facility_;
  bool onAtFirst_;
  mutable std::atomic<std::atomic<U32> const*> levels_ = &allLevels_;
};

/// One message in the making.
class TraceHelper {
 public:
  /// Null when the level is off, so that the caller formats nothing.
  static std::unique_ptr<TraceHelper> createIfEnabled(TraceHandle const& handle, unsigned level) {
    return handle.enabled(level) ? std::make_unique<TraceHelper>(handle, level) : nullptr;
  }

  /// Where a message is made without the heap; it lasts as long as the caller's buffer.
  using Buffer = std::optional<TraceHelper>;

  /// The same, made in `buffer`: null when the level is off, and `buffer` then stays empty.
  static TraceHelper* createIfEnabled(TraceHandle const& handle, unsigned level, Buffer& buffer) {
    if (!handle.enabled(level)) return nullptr;
    return &buffer.emplace(handle, level);
  }

  TraceHelper(TraceHandle const& handle, unsigned level);

  std::ostream& stream() { return stream_; }

  /// Emits what the stream has taken.
  void trace(std::string_view file, unsigned line, std::string_view function) const;

 private:
  char const* facility_;
  unsigned level_;
  std::ostringstream stream_;
};

}  // namespace Zav
