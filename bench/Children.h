#pragma once

// What the measures that cross to another process share: the clock that both sides read, pipes,
// child processes, and memory that a parent and its children share.

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <new>
#include <stdexcept>

#include <zav/core/Types.h>

namespace Bench {

/// The system-wide clock, which every process reads.
inline U64 now() {
  timespec time{};
  ::clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<U64>(time.tv_sec) * 1'000'000'000 + static_cast<U64>(time.tv_nsec);
}

inline void put(int fd, void const* bytes, std::size_t size) {
  if (::write(fd, bytes, size) != static_cast<ssize_t>(size)) std::_Exit(3);
}

inline void get(int fd, void* bytes, std::size_t size) {
  if (::read(fd, bytes, size) != static_cast<ssize_t>(size))
    throw std::runtime_error("a peer died");
}

/// A pipe, closed when it goes.
struct Pipe {
  Pipe() {
    if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
  }
  Pipe(Pipe const&) = delete;
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  int in() const { return ends[0]; }
  int out() const { return ends[1]; }
  int ends[2];
};

/// A child process that runs `body` and exits; killed when it goes.
class Child {
 public:
  explicit Child(std::function<void()> const& body) : pid_(::fork()) {
    if (pid_ < 0) throw std::runtime_error("no fork");
    if (pid_ == 0) {
      try {
        body();
      } catch (...) {
        std::_Exit(2);
      }
      std::_Exit(0);
    }
  }
  Child(Child const&) = delete;
  ~Child() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

/// `count` zeroed values that a process and the children it forks afterwards share.
template <typename T>
class Shared {
 public:
  explicit Shared(std::size_t count) : count_(count) {
    void* const memory =
        ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    values_ = static_cast<T*>(memory);
  }
  Shared(Shared const&) = delete;
  ~Shared() { ::munmap(values_, bytes()); }

  T& operator[](std::size_t at) const { return values_[at]; }
  std::size_t size() const { return count_; }

 private:
  std::size_t bytes() const { return count_ * sizeof(T); }

  std::size_t count_;
  T* values_;
};

}  // namespace Bench
