#pragma once

// The few system resources that a table holds, each closed or unmapped by its destructor.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <zav/core/Types.h>

namespace Pondo {

/// "what: the system's reason", from `errno`.
std::string systemError(std::string_view what);

/// The same, and where the system refused for want of permission, why the process `needs` it and
/// what gives processes of several users access to the tables that they share, or a mode of the
/// `thing` ("file", "directory") that lets them write.
std::string accessError(std::string_view what, std::string_view needs, std::string_view thing);

/// An open file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// A shared mapping of the start of a file, or memory of the process's own, which a forked child
/// has a copy of.
class Region {
 public:
  Region() = default;
  Region(Region&& other) noexcept
      : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Region& operator=(Region other) noexcept {
    std::swap(base_, other.base_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Region();

  /// Maps the first `size` bytes of `fd`, or all of them anew where this already maps some, which
  /// may move them. False, with the old mapping kept, when the address space has no room. Without
  /// a descriptor (-1), `size` bytes of the process's own, zeros at first and kept as it grows.
  bool map(int fd, U64 size, bool writable);

  std::byte* base() const { return base_; }
  U64 size() const { return size_; }

  /// Whether `bytes` at `offset` lie within the mapping; safe against any numbers.
  bool holds(U64 offset, U64 bytes) const { return offset <= size_ && bytes <= size_ - offset; }

 private:
  std::byte* base_ = nullptr;
  U64 size_ = 0;
};

/// The writer's claim on a file: an open-file-description lock, which the kernel drops when the
/// last descriptor of that description closes, also when the process dies.
bool tryLockForWriting(int fd);

/// Holds back `fork` in the process's other threads while it lasts, so that no child copies a
/// descriptor that is opened and locked before it is kept as a claim.
class ForkHold {
 public:
  ForkHold();

 private:
  std::unique_lock<std::mutex> lock_;
};

/// A child forked without exec does not keep a claim of its parent: it would hold the lock after
/// the parent died, and keep the file open, so that readers would not hear of the writer's end.
/// A mapping holds the file as a descriptor does, so in the child, as it forks, each kept
/// descriptor is closed and its mapping replaced by as many bytes of zeros; the parent's `fork`
/// returns once the child has done so.
void keepClaim(Fd& claim, Region& mapping, ForkHold const& hold);
/// Closes the claim and unmaps its mapping before it leaves the list, so that no child forked
/// meanwhile keeps either.
void forgetClaim(Fd& claim, Region& mapping);

/// How many forks made this process from the first of its line, since this library loaded; a
/// claim or a descriptor made under another count stayed with the process that made it.
extern constinit std::atomic<U32> forkCount;
inline U32 forks() { return forkCount.load(std::memory_order_relaxed); }

}  // namespace Pondo
