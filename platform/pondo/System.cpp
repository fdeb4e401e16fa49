#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <pondo/System.h>

namespace Pondo {

std::string systemError(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

namespace {

// ThreadSanitizer does not see mremap: it would take the accesses to a mapping that mremap moved
// for accesses to what another thread had mapped at that address. Under it, a mapping grows by a
// new one instead.
#if defined(__SANITIZE_THREAD__)
constexpr bool growsByRemap = false;
#else
constexpr bool growsByRemap = true;
#endif

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Region::~Region() {
  if (base_ != nullptr) ::munmap(base_, static_cast<std::size_t>(size_));
}

bool Region::map(int fd, U64 size, bool writable) {
  if (size > static_cast<std::size_t>(-1) / 2) return false;
  auto const bytes = static_cast<std::size_t>(size);
  void* mapped = MAP_FAILED;
  if (base_ == nullptr || !growsByRemap) {
    int const protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    mapped = ::mmap(nullptr, bytes, protection, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED && base_ != nullptr) ::munmap(base_, static_cast<std::size_t>(size_));
  } else {
    mapped = ::mremap(base_, static_cast<std::size_t>(size_), bytes, MREMAP_MAYMOVE);
  }
  if (mapped == MAP_FAILED) return false;
  base_ = static_cast<std::byte*>(mapped);
  size_ = size;
  return true;
}

namespace {

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // from 0, to the end of the file however it grows
}

}  // namespace

bool tryLockForWriting(int fd) {
  struct flock lock = wholeFile(F_WRLCK);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace Pondo
