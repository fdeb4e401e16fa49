#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

#include <gtest/gtest.h>

#include <zav/core/Types.h>

namespace Testing {

/// Memory of which parts can be made to crash whoever touches them.
class Pages {
 public:
  static constexpr std::size_t pageSize = 4096;

  explicit Pages(std::size_t size)
      : size_(size),
        start_(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
    if (start_ == MAP_FAILED) throw std::bad_alloc();
  }
  Pages(Pages const&) = delete;
  Pages& operator=(Pages const&) = delete;
  ~Pages() { munmap(start_, size_); }

  U8* data() const { return static_cast<U8*>(start_); }

  /// Forbids the whole pages between two offsets; there must be one.
  void forbid(std::size_t from, std::size_t to) {
    std::size_t const first = (from + pageSize - 1) / pageSize;
    std::size_t const last = to / pageSize;
    ASSERT_LT(first, last);
    ASSERT_EQ(mprotect(data() + first * pageSize, (last - first) * pageSize, PROT_NONE), 0);
  }

 private:
  std::size_t size_;
  void* start_;
};

}  // namespace Testing
