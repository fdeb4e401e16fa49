#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <pondo/System.h>

namespace Pondo {

std::string systemError(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

std::string accessError(std::string_view what, std::string_view needs, std::string_view thing) {
  bool const refused = errno == EACCES;
  std::string error = systemError(what);
  if (!refused) return error;
  return error.append(": ").append(needs).append(
      "; let the processes that share tables be in the directory's group, make the directory "
      "set-group-ID (chmod g+s) and run them with a umask such as 002, or give the " +
      std::string(thing) + " a mode that lets them write");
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
    int const flags = fd < 0 ? MAP_PRIVATE | MAP_ANONYMOUS : MAP_SHARED;
    mapped = ::mmap(nullptr, bytes, protection, flags, fd, 0);
    if (mapped != MAP_FAILED && base_ != nullptr) {
      if (fd < 0) std::memcpy(mapped, base_, static_cast<std::size_t>(std::min(size_, size)));
      ::munmap(base_, static_cast<std::size_t>(size_));
    }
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

constinit std::atomic<U32> forkCount{0};

namespace {

// The kept claims, by the addresses of the writer's descriptor and mapping, which do not move; a
// writer holds a `ForkHold` while it moves its mapping. The mutex is held from before a fork until
// after it, in parent and child, so the child sees the list whole. The child drops its copies
// first thing, but a parent that went on at once could unmount and mount again before then, and
// find its own file held: so while claims are kept, the parent waits for the child's word.
struct Claims {
  struct Kept {
    Fd* claim;
    Region* mapping;
  };

  std::mutex mutex;
  std::vector<Kept> kept;
  int dropped[2] = {-1, -1};  // a pipe whose end the child closes once it has dropped its copies

  Claims() {
    ::pthread_atfork([] { claims().prepare(); },
                     [] { claims().inParent(); },
                     [] { claims().inChild(); });
  }

  void prepare() {
    mutex.lock();
    if (!kept.empty() && ::pipe2(dropped, O_CLOEXEC) != 0) dropped[0] = dropped[1] = -1;
  }

  // Also after a fork that failed, when the pipe has no other writer.
  void inParent() {
    int const saved = errno;
    if (dropped[0] >= 0) {
      ::close(dropped[1]);
      char ignored = 0;
      while (::read(dropped[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      ::close(dropped[0]);
      dropped[0] = dropped[1] = -1;
    }
    errno = saved;
    mutex.unlock();
  }

  // The child has one thread, and makes only system calls: the zeros keep the addresses taken,
  // so that the mapping's owner unmaps what it mapped; the owner reads and writes through them no
  // more, for it knows itself forked. Should they be refused, the mapping goes, and with it the
  // file.
  void inChild() {
    for (Kept const& each : kept) {
      void* const zeros = ::mmap(each.mapping->base(),
                                 static_cast<std::size_t>(each.mapping->size()),
                                 PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                                 -1,
                                 0);
      if (zeros == MAP_FAILED) *each.mapping = Region();
      *each.claim = Fd();
    }
    kept.clear();
    if (dropped[0] >= 0) {
      ::close(dropped[0]);
      ::close(dropped[1]);
      dropped[0] = dropped[1] = -1;
    }
    forkCount.fetch_add(1, std::memory_order_relaxed);
    mutex.unlock();
  }

  // Never destroyed: a writer may be destroyed after the static objects.
  static Claims& claims() {
    static Claims* const instance = new Claims;
    return *instance;
  }
};

// Made as the library loads, so that `forks()` counts every fork.
[[maybe_unused]] Claims const& claimsAtLoad = Claims::claims();

}  // namespace

ForkHold::ForkHold() : lock_(Claims::claims().mutex) {}

void keepClaim(Fd& claim, Region& mapping, ForkHold const&) {
  Claims::claims().kept.push_back({&claim, &mapping});
}

void forgetClaim(Fd& claim, Region& mapping) {
  Claims& claims = Claims::claims();
  std::scoped_lock const lock(claims.mutex);
  mapping = Region();
  claim = Fd();
  std::erase_if(claims.kept, [&](Claims::Kept const& each) { return each.claim == &claim; });
}

}  // namespace Pondo
