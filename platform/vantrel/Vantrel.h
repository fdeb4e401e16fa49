#pragma once

// A trace cheap enough to leave on. A call site registers its text once; after that a message is an
// id and some numbers in a ring, and becomes text only when someone reads it. Any thread may write.
// Every trace file and ring of the process shares one lock, held for a few stores at a time and
// taken by every fork first, so that a child forked beside a thread that traces finds it free.

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <zav/core/Types.h>

namespace Vantrel {

class TraceFile;

/// Held by a call site, as 0 until its first registration. The same id serves every trace file.
using MsgId = std::atomic<U32>;

/// What a call site has registered.
struct MsgFormat {
  std::string file;
  unsigned line = 0;
  bool enabled = false;
  std::string argumentKinds;       ///< for each argument "i" (32 bits) or "q" (64 bits)
  std::vector<std::string> texts;  ///< before, between and after the arguments
};

/// Registers a call site, piece by piece.
class MsgDesc {
 public:
  /// Unless `enabled`, the file drops the call site's messages.
  MsgDesc(TraceFile& traceFile, MsgId& id, std::string_view file, unsigned line, bool enabled);

  MsgDesc& text(std::string_view piece);
  MsgDesc& argument(std::string_view kind);
  void finish();

 private:
  TraceFile& traceFile_;
  MsgId& id_;
  MsgFormat format_;
};

/// One message as it lies in the ring.
class Msg {
 public:
  Msg& operator<<(U32 word);

  /// The low half first.
  Msg& operator<<(U64 number) {
    return *this << static_cast<U32>(number) << static_cast<U32>(number >> 32);
  }

 private:
  friend class RingBuf;
  friend class TraceFile;

  U32 id_ = 0;
  U32 wordCount_ = 0;
  std::array<U32, 6> words_{};
};

/// Keeps the latest messages.
class RingBuf {
 public:
  explicit RingBuf(std::size_t capacity);

  /// The message is the caller's until `endMsg`, so that no lock is held while it is filled.
  static Msg startMsg(TraceFile const& traceFile, MsgId const& id);
  void endMsg(Msg const& message);

  /// Oldest first.
  std::vector<Msg> messages() const;

 private:
  std::vector<Msg> ring_;
  U64 written_ = 0;
};

/// A ring, in this process's memory, and the formats needed to read it.
class TraceFile {
 public:
  struct Line {
    std::string file;
    unsigned line;
    std::string text;  ///< with the arguments in decimal
  };

  explicit TraceFile(std::size_t capacity = 1024) : ring_(capacity) {}

  bool knows(MsgId const& id) const;
  RingBuf& ringBuf() { return ring_; }

  /// Oldest first.
  std::vector<Line> lines() const;

 private:
  friend MsgDesc;
  friend RingBuf;

  bool records(U32 id) const;

  std::map<U32, MsgFormat> formats_;
  RingBuf ring_;
};

class TraceHandle {
 public:
  explicit TraceHandle(TraceFile* traceFile = nullptr) : traceFile_(traceFile) {}

  /// Null for a handle that traces nowhere.
  TraceFile* mtTraceFile() const { return traceFile_; }

 private:
  TraceFile* traceFile_;
};

/// Null until the process sets it, which it does before its threads trace.
extern TraceHandle* defaultVantrelHandle;

}  // namespace Vantrel
