#pragma once

#include <string>
#include <utility>
#include <vector>

#include <zav/core/Trace.h>

namespace Testing {

/// While it lives, has one level of a facility on and collects every message.
class TraceCapture {
 public:
  TraceCapture(char const* facility, unsigned level) : facility_(facility), level_(level) {
    Zav::traceEnabledIs(facility_, level_, true);
    Zav::traceSinkIs([this](Zav::TraceMessage const& message) {
      lines_.push_back(std::string(message.facility) + ' ' + std::string(message.file) + ':' +
                       std::to_string(message.line) + ' ' + std::string(message.function) + ' ' +
                       std::string(message.text));
    });
  }
  TraceCapture(TraceCapture const&) = delete;
  TraceCapture& operator=(TraceCapture const&) = delete;
  ~TraceCapture() {
    Zav::traceSinkIs(nullptr);
    Zav::traceEnabledIs(facility_, level_, false);
  }

  /// The messages since the last call, each as "facility file:line function text".
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

 private:
  char const* facility_;
  unsigned level_;
  std::vector<std::string> lines_;
};

}  // namespace Testing
