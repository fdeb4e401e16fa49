#include <iostream>
#include <locale>
#include <map>
#include <mutex>
#include <string>

#include <zav/core/Exception.h>
#include <zav/core/Forks.h>
#include <zav/core/Trace.h>

namespace Zav {
namespace {

class Tracing {
 public:
  /// The facility's levels, a bit each. They stay at this address for good.
  std::atomic<U32>& levels(std::string_view facility, U32 initial) {
    std::lock_guard const lock(mutex_);
    return levels_.try_emplace(std::string(facility), initial).first->second;
  }

  TraceSink sink() {
    std::lock_guard const lock(mutex_);
    return sink_;
  }

  void sinkIs(TraceSink sink) {
    std::lock_guard const lock(mutex_);
    sink_.swap(sink);
  }

  static std::mutex& lock();

 private:
  std::mutex mutex_;
  std::map<std::string, std::atomic<U32>> levels_;
  TraceSink sink_;
};

// Never destroyed: the destructors of static objects may still trace.
Tracing& tracing() {
  static auto* const instance = [] {
    auto* const made = new Tracing;
    holdAcrossForks<std::mutex, Tracing::lock>();
    return made;
  }();
  return *instance;
}

std::mutex& Tracing::lock() { return tracing().mutex_; }

// Made as the library loads, so that no fork finds its lock held by another thread.
[[maybe_unused]] Tracing const& tracingAtLoad = tracing();

void printToStandardError(TraceMessage const& message) {
  std::ostringstream line;
  line << message.facility << '/' << message.level << ' ' << message.file << ':' << message.line
       << ' ' << message.function << ": " << message.text << '\n';
  std::cerr << line.view();
}

}  // namespace

void traceEnabledIs(std::string_view facility, unsigned level, bool enabled) {
  if (level >= 32) throwRangeException("A trace level lies between 0 and 31");
  std::atomic<U32>& levels = tracing().levels(facility, 0);
  if (enabled) {
    levels |= 1U << level;
  } else {
    levels &= ~(1U << level);
  }
}

void traceSinkIs(TraceSink sink) { tracing().sinkIs(std::move(sink)); }

constinit std::atomic<U32> const TraceHandle::allLevels_ = ~0U;

bool TraceHandle::confirm(unsigned level) const {
  if (levels_ == &allLevels_) levels_ = &tracing().levels(facility_, onAtFirst_ ? ~0U : 0);
  return has(level);
}

TraceHelper::TraceHelper(TraceHandle const& handle, unsigned level)
    : facility_(handle.facility()), level_(level) {
  stream_.imbue(std::locale::classic());
}

void TraceHelper::trace(std::string_view file, unsigned line, std::string_view function) const {
  TraceMessage const message{facility_, level_, file, line, function, stream_.view()};
  if (TraceSink const sink = tracing().sink()) {
    sink(message);
  } else {
    printToStandardError(message);
  }
}

}  // namespace Zav
