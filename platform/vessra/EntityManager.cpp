#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include <pondo/System.h>
#include <vessra/Cadence.h>
#include <vessra/EntityManager.h>

namespace Vessra {

constinit Zav::AllocTrackTypeInfo EntityManager::zavAllocTrackTypeInfo_;

namespace {

using Pondo::Fd;
using Pondo::MountException;
using Pondo::systemError;

constexpr int eventReads = 16;  // reads of the inotify descriptor in one dispatch
constexpr U32 directoryEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

U64 monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<U64>(now.tv_sec) * 1'000'000'000 + static_cast<U64>(now.tv_nsec);
}

// A change that the writer rang the doorbell for, or the writer's file closing, perhaps because
// the writer died between publishing a change and announcing it.
constexpr U32 fileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_DONT_FOLLOW;

/// Holds a flag up for as long as it lasts.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  Raised(Raised const&) = delete;
  Raised& operator=(Raised const&) = delete;
  ~Raised() { flag_ = false; }

 private:
  bool& flag_;
};

[[noreturn]] void cannotWatch(std::string const& path) {
  if (errno == ENOSPC)
    throw MountException(path + " cannot be watched: inotify watches have run out");
  throw MountException(systemError("watching " + path));
}

}  // namespace

class EntityManager::Watch {
 public:
  struct Follower;
  class Mounted;

  Watch();
  ~Watch();

  int descriptor() const { return epoll_.get(); }
  void adopt();

  void follow(std::shared_ptr<Follower> const& follower, std::string const& directory);
  void forget(Follower& follower);
  void dispatch();

 private:
  using Followers = std::vector<std::shared_ptr<Follower>>;

  bool ours() const { return madeIn_ == Pondo::forks(); }
  void open();
  void renew(Follower& follower);
  void read();
  void take(inotify_event const& event);
  void watchFile(Follower& follower);
  void watchIs(Follower& follower, int& current, int fresh);
  void queue(Follower& follower);
  bool poll(Follower& follower);
  bool pollTable(Follower& follower);
  void requeueFrom(Followers& polling, std::size_t failed);
  void signal();
  void rest(Follower& follower, U64 before, bool more);
  void lookAgain(U64 now);
  void arm(U64 now);

  Fd epoll_;
  Fd inotify_;
  Fd event_;
  Fd timer_;
  Followers followers_;
  std::unordered_map<int, std::vector<Follower*>> watchers_;  // by watch descriptor
  Followers queue_;                                           // to poll at the next dispatch
  Followers spare_;              // the room of the last dispatch's list, for the next one
  Followers watching_;           // to poll at their next look
  std::optional<U64> armedFor_;  // the timer's expiry, on the monotonic clock
  bool signalled_ = false;
  bool dispatching_ = false;
  pthread_t dispatcher_{};  // the thread of the dispatch under way
  bool adopting_ = false;
  U32 madeIn_ = Pondo::forks();                         // which process's descriptors these are
  U32 era_ = 0;                                         // grows as a child starts afresh
  std::vector<std::unique_ptr<Pondo::Table>> retired_;  // readers replaced mid-poll
};

/// A table mounted for reading, as the manager follows it. Its listener hears of keys only while
/// the table that the caller holds is open, even when the caller closed it within `dispatch`.
struct EntityManager::Watch::Follower final : Pondo::KeyListener,
                                              std::enable_shared_from_this<Follower> {
  Follower(std::unique_ptr<Pondo::Table> reader, Pondo::KeyListener& listener, std::string file)
      : table(std::move(reader)), heard(&listener), name(std::move(file)) {}

  void onKey(Pondo::Key key) override {
    ++told;
    if (open) heard->onKey(key);
  }

  std::unique_ptr<Pondo::Table> table;
  Pondo::KeyListener* heard;
  std::string name;  // within its directory
  std::string directory;
  Watch* watch = nullptr;
  int directoryWatch = -1;
  int fileWatch = -1;
  bool open = true;
  bool queued = false;
  bool watched = false;
  bool polling = false;  // its table's poll is under way
  Cadence cadence;
  U32 told = 0;  // in its current poll
  bool recheck = false;
  U64 sequence = 0;  // the table's, when its last poll ended
  U64 lookAt = 0;    // while watched: when to poll next, on the monotonic clock
};

/// What the caller holds of a table mounted for reading.
class EntityManager::Watch::Mounted final : public Pondo::Table {
 public:
  explicit Mounted(std::shared_ptr<Follower> follower) : follower_(std::move(follower)) {}
  ~Mounted() override;

  Role role() const override { return table().role(); }
  Pondo::Format const& format() const override { return table().format(); }
  void write(Pondo::Key key, std::span<std::byte const> row) override { table().write(key, row); }
  bool remove(Pondo::Key key, Pondo::RowSink* removed) override {
    return table().remove(key, removed);
  }
  std::span<std::byte> directWrite(Pondo::Key key, U32 size) override {
    return table().directWrite(key, size);
  }
  void directCommit() override { table().directCommit(); }
  bool lookup(Pondo::Key key, Pondo::RowSink& sink) const override {
    return table().lookup(key, sink);
  }
  U32 rows() const override { return table().rows(); }
  U64 sequence() const override { return table().sequence(); }
  bool next(Pondo::Cursor& cursor, Pondo::RowSink& sink) const override {
    return table().next(cursor, sink);
  }
  bool poll(Pondo::KeyListener& listener, U32 budget) override {
    return table().poll(listener, budget);
  }
  bool sleep() override { return table().sleep(); }
  std::string const& path() const override { return table().path(); }
  void recheck() override { table().recheck(); }

 private:
  Pondo::Table& table() const { return *follower_->table; }

  std::shared_ptr<Follower> follower_;
};

EntityManager::Watch::Mounted::~Mounted() {
  follower_->open = false;
  if (follower_->watch != nullptr) follower_->watch->forget(*follower_);
}

// ---- The descriptors

EntityManager::Watch::Watch() { open(); }

// Makes the descriptors, each under the number that it has where it has one.
void EntityManager::Watch::open() {
  auto const made = [](Fd& at, int fresh) {
    if (fresh < 0) throw MountException(systemError("making a watch"));
    if (!at) {
      at = Fd(fresh);
      return;
    }
    int const moved = ::dup3(fresh, at.get(), O_CLOEXEC);
    ::close(fresh);
    if (moved < 0) throw MountException(systemError("making a watch"));
  };
  made(epoll_, ::epoll_create1(EPOLL_CLOEXEC));
  made(inotify_, ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  made(event_, ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  made(timer_, ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  for (int const fd : {inotify_.get(), event_.get(), timer_.get()}) {
    epoll_event readable{};
    readable.events = EPOLLIN;
    readable.data.fd = fd;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &readable) != 0) {
      throw MountException(systemError("making a watch"));
    }
  }
}

// A child forked without exec shares the descriptors with the process that made them: a watch
// that it removed, an event that it read or a timer that it set would be removed, read or set for
// both. So before its first system call on them in the child, in a listener, after one or at its
// first call, the manager makes descriptors of its own under the same numbers and starts afresh,
// as one mounted anew would: it watches its followers' files anew and polls each of them. The
// dispatch that the child may have inherited is the parent's: its lists are dropped, and it goes
// on no further once its current poll returns. Should a system call fail, the next use starts
// afresh again.
void EntityManager::Watch::adopt() {
  if (ours() || adopting_) return;
  Raised const adopting(adopting_);
  open();
  ++era_;
  dispatching_ = false;
  watchers_.clear();
  queue_.clear();
  watching_.clear();
  armedFor_.reset();
  signalled_ = false;
  for (auto const& follower : followers_) {
    follower->directoryWatch = follower->fileWatch = -1;
    follower->queued = follower->watched = false;
  }
  for (auto const& follower : followers_) {
    if (follower->polling) renew(*follower);
    int const watched =
        ::inotify_add_watch(inotify_.get(), follower->directory.c_str(), directoryEvents);
    if (watched < 0) cannotWatch(follower->directory);
    watchIs(*follower, follower->directoryWatch, watched);
    watchFile(*follower);
    follower->recheck = true;
    queue(*follower);
  }
  madeIn_ = Pondo::forks();
  signal();
}

// A reader whose poll was under way as the child forked may be half-way through a change, so the
// child follows its file with a reader of its own, which tells of every row there is. The old one
// finishes a poll that a listener of this thread is inside, telling nobody, and goes with the
// manager. Another thread's poll never finishes in the child: that reader is left as it is.
void EntityManager::Watch::renew(Follower& follower) {
  auto fresh = Pondo::Table::reader(follower.table->path(), follower.table->format());
  std::unique_ptr<Pondo::Table> old = std::exchange(follower.table, std::move(fresh));
  if (::pthread_equal(dispatcher_, ::pthread_self()) != 0) {
    retired_.push_back(std::move(old));
  } else {
    (void)old.release();
  }
  follower.polling = false;
}

EntityManager::Watch::~Watch() {
  for (auto const& follower : followers_) follower->watch = nullptr;
}

void EntityManager::Watch::signal() {
  adopt();
  bool const wanted = !queue_.empty();
  if (wanted == signalled_) return;
  U64 count = 1;
  if (wanted) {
    (void)::write(event_.get(), &count, sizeof count);
  } else {
    (void)::read(event_.get(), &count, sizeof count);
  }
  signalled_ = wanted;
}

void EntityManager::Watch::queue(Follower& follower) {
  if (follower.queued || !follower.open) return;
  follower.queued = true;
  queue_.push_back(follower.shared_from_this());
}

// Between its polls a follower is always queued, watched by the armed timer, or asleep with its
// wish to be rung recorded after it saw the ring unchanged; none of the three depends on the
// writer doing more than announcing its change. Its cadence says which comes next.
void EntityManager::Watch::rest(Follower& follower, U64 before, bool more) {
  U64 const ended = monotonicNow();
  U64 const after = follower.table->sequence();
  U64 const previous = std::exchange(follower.sequence, after);
  Cadence::Step const step =
      follower.cadence.after(ended, follower.told, after - before, more, after != previous);
  if (step.next == Cadence::Next::now ||
      (step.next == Cadence::Next::sleep && !follower.table->sleep())) {
    queue(follower);
  } else if (step.next == Cadence::Next::look) {
    follower.lookAt = step.at;
    if (!std::exchange(follower.watched, true)) watching_.push_back(follower.shared_from_this());
  }
}

// Queues the watched followers whose look is due.
void EntityManager::Watch::lookAgain(U64 now) {
  std::erase_if(watching_, [&](std::shared_ptr<Follower> const& follower) {
    if (follower->open && follower->lookAt > now) return false;
    follower->watched = false;
    queue(*follower);
    return true;
  });
}

// Sets the timer to the earliest look, or disarms it. Setting it also clears an expiry, so that
// the descriptor stays readable only while a look is due; the deadline is absolute on the clock
// that dispatch reads, so a timer that woke the caller always finds its look due.
void EntityManager::Watch::arm(U64 now) {
  adopt();
  std::optional<U64> earliest;
  for (auto const& follower : watching_) {
    if (!earliest || follower->lookAt < *earliest) earliest = follower->lookAt;
  }
  bool const expired = armedFor_ && *armedFor_ <= now;
  if (earliest == armedFor_ && !expired) return;
  itimerspec when{};
  if (earliest) {
    when.it_value.tv_sec = static_cast<time_t>(*earliest / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(*earliest % 1'000'000'000);
  }
  armedFor_ = earliest;
  (void)::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
}

// ---- Watches, shared by the followers of one directory or one file

void EntityManager::Watch::watchIs(Follower& follower, int& current, int fresh) {
  if (fresh == current) return;
  if (current >= 0) {
    auto found = watchers_.find(current);
    if (found != watchers_.end()) {
      std::erase(found->second, &follower);
      if (found->second.empty()) {
        if (ours()) ::inotify_rm_watch(inotify_.get(), current);
        watchers_.erase(found);
      }
    }
  }
  current = fresh;
  if (fresh >= 0) watchers_[fresh].push_back(&follower);
}

// Watches the file that is at the path now, which after a replacement is another one. Only a
// file that is not there goes unwatched: the directory's watch tells of the next one. A reader
// that cannot watch its file would sleep through its changes, so it raises, and tries again at
// its next poll.
void EntityManager::Watch::watchFile(Follower& follower) {
  adopt();
  std::string const& path = follower.table->path();
  int const fresh = ::inotify_add_watch(inotify_.get(), path.c_str(), fileEvents);
  if (fresh < 0 && errno != ENOENT) {
    follower.recheck = true;
    cannotWatch(path);
  }
  watchIs(follower, follower.fileWatch, fresh < 0 ? -1 : fresh);
}

void EntityManager::Watch::follow(std::shared_ptr<Follower> const& follower,
                                  std::string const& directory) {
  adopt();
  int const watched = ::inotify_add_watch(inotify_.get(), directory.c_str(), directoryEvents);
  if (watched < 0) cannotWatch(directory);
  follower->watch = this;
  follower->directory = directory;
  follower->sequence = follower->table->sequence();
  followers_.push_back(follower);
  watchIs(*follower, follower->directoryWatch, watched);
  try {
    watchFile(*follower);
  } catch (...) {
    forget(*follower);
    throw;
  }
  queue(*follower);  // its first poll tells of every row there is
  signal();
}

void EntityManager::Watch::forget(Follower& follower) {
  follower.watch = nullptr;
  watchIs(follower, follower.directoryWatch, -1);
  watchIs(follower, follower.fileWatch, -1);
  std::erase_if(followers_, [&](auto const& known) { return known.get() == &follower; });
}

// ---- Dispatching

void EntityManager::Watch::read() {
  alignas(inotify_event) char buffer[4096];
  for (int reads = 0; reads != eventReads; ++reads) {
    ssize_t const bytes = ::read(inotify_.get(), buffer, sizeof buffer);
    if (bytes <= 0) return;
    for (ssize_t at = 0; at < bytes;) {
      auto const& event = *reinterpret_cast<inotify_event const*>(buffer + at);
      take(event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
    // A read that left room took every event there was; one that came since keeps the
    // descriptor readable, so a woken reader gets to its tables one system call sooner.
    if (sizeof buffer - static_cast<std::size_t>(bytes) >= sizeof(inotify_event) + NAME_MAX + 1) {
      return;
    }
  }
}

void EntityManager::Watch::take(inotify_event const& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    for (auto const& follower : followers_) {
      follower->recheck = true;
      queue(*follower);
    }
    return;
  }
  auto const found = watchers_.find(event.wd);
  if (found == watchers_.end()) return;
  for (Follower* const follower : found->second) {
    if (event.wd == follower->directoryWatch) {
      if (event.len == 0 || std::strcmp(event.name, follower->name.c_str()) != 0) continue;
      follower->recheck = true;
    } else if ((event.mask & IN_CLOSE_WRITE) != 0) {
      follower->recheck = true;
    }
    queue(*follower);
  }
  if ((event.mask & IN_IGNORED) != 0) {
    for (Follower* const follower : found->second) {
      if (follower->fileWatch == event.wd) follower->fileWatch = -1;
      if (follower->directoryWatch == event.wd) follower->directoryWatch = -1;
    }
    watchers_.erase(found);
  }
}

// A listener may mount or close tables, this one included: each follower polled is held here
// until its poll is over, and one that was closed meanwhile is polled no further. A listener that
// dispatches again is inside a poll, so that call does nothing; in a child forked inside the
// listener, it is the first of the child's own.
void EntityManager::Watch::dispatch() {
  adopt();
  if (dispatching_) return;
  Raised const dispatching(dispatching_);
  dispatcher_ = ::pthread_self();
  U32 const era = era_;
  read();
  U64 const now = monotonicNow();
  lookAgain(now);
  Followers polling = std::exchange(spare_, {});
  polling.swap(queue_);
  for (std::size_t done = 0; done != polling.size(); ++done) {
    try {
      if (!poll(*polling[done])) return;
    } catch (...) {
      if (era_ == era) {
        requeueFrom(polling, done);
        arm(now);
        signal();
      }
      throw;
    }
  }
  polling.clear();
  spare_ = std::move(polling);
  arm(now);
  signal();
}

// False once the process has started afresh meanwhile: it is a child forked inside the listener,
// and the dispatch that it inherited goes no further.
bool EntityManager::Watch::poll(Follower& follower) {
  follower.queued = false;
  if (!follower.open) return true;
  U32 const era = era_;
  bool const recheck = std::exchange(follower.recheck, false);
  U64 const before = follower.table->sequence();
  bool more = false;
  try {
    if (recheck) follower.table->recheck();
    follower.told = 0;
    more = pollTable(follower);
  } catch (...) {
    follower.recheck = follower.recheck || recheck;  // its file is watched anew after a good poll
    throw;
  }
  if (era_ != era) return false;
  if (!follower.open) return true;
  if (recheck) watchFile(follower);
  if (era_ != era) return false;
  rest(follower, before, more);
  return true;
}

// The listener hears only what the follower's table tells: a child that renews the table inside
// the listener leaves the old one's poll telling nobody.
bool EntityManager::Watch::pollTable(Follower& follower) {
  struct Hearing final : Pondo::KeyListener {
    Follower& follower;
    Pondo::Table const& table;
    Hearing(Follower& heard, Pondo::Table const& polled) : follower(heard), table(polled) {}
    void onKey(Pondo::Key key) override {
      if (follower.table.get() == &table) follower.onKey(key);
    }
  };
  Raised const polling(follower.polling);
  Pondo::Table& table = *follower.table;
  Hearing hearing(follower, table);
  return table.poll(hearing, follower.cadence.pollBudget());
}

// An error in one table's poll costs the others nothing: those not yet polled go first at the next
// dispatch, then those that already had their turn, and the one that raised last, so that a table
// that keeps raising holds up no other.
void EntityManager::Watch::requeueFrom(Followers& polling, std::size_t failed) {
  Followers polled;
  polled.swap(queue_);
  for (std::size_t next = failed + 1; next != polling.size(); ++next) {
    polling[next]->queued = false;
    queue(*polling[next]);
  }
  queue_.insert(queue_.end(), polled.begin(), polled.end());
  queue(*polling[failed]);
}

// ---- The manager

struct EntityManager::Location {
  std::string path;
  std::string directory;
  std::string name;
};

namespace {

[[noreturn]] void refuse(std::string_view path, std::string_view why) {
  throw MountException("not a table's path: \"" + std::string(path) + "\" " + std::string(why));
}

[[noreturn]] void refuseMaking(std::string const& directory) {
  throw MountException(
      Pondo::accessError("making " + directory,
                         "a process that mounts a table makes each missing directory on "
                         "its way, and needs write access to the one above",
                         "directory above"));
}

/// Opens, and makes where asked, each directory on the way from `from`, which is `base`, never
/// following a symbolic link.
Fd descend(Fd from, std::string const& base, std::string_view path, std::string_view parts,
           bool make) {
  for (std::size_t start = 0; start < parts.size();) {
    std::size_t const end = std::min(parts.find('/', start), parts.size());
    std::string const part(parts.substr(start, end - start));
    start = end + 1;
    int opened =
        ::openat(from.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0 && errno == ENOENT && make) {
      if (::mkdirat(from.get(), part.c_str(), 0775) != 0 && errno != EEXIST) {
        refuseMaking(base + "/" + std::string(parts.substr(0, end)));
      }
      opened = ::openat(from.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (opened < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      refuse(path, "leads through a symbolic link or a file");
    }
    if (opened < 0) return Fd();
    from = Fd(opened);
  }
  return from;
}

constinit std::atomic<U64> made{0};  // managers, for their identities

/// Makes the manager's directory and those above it, which may be symbolic links.
void makeDirectory(std::string const& directory) {
  for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
    std::string const prefix = directory.substr(0, end);
    if (::mkdir(prefix.c_str(), 0775) != 0 && errno != EEXIST) refuseMaking(prefix);
    if (end == std::string::npos) return;
  }
}

}  // namespace

EntityManager::EntityManager(std::string directory)
    : directory_(std::move(directory)),
      identity_(made.fetch_add(1, std::memory_order_relaxed) + 1),
      watch_(std::make_unique<Watch>()) {}

EntityManager::~EntityManager() = default;

std::string const& EntityManager::directory() const { return directory_; }

int EntityManager::fileDescriptor() const {
  watch_->adopt();
  return watch_->descriptor();
}

void EntityManager::dispatch() {
  Zav::Ptr<EntityManager> const keep(this);  // a listener may drop the last reference to it
  watch_->dispatch();
}

EntityManager::Location EntityManager::locate(std::string_view path, bool make) const {
  if (path.empty() || path.front() == '/') refuse(path, "is empty or absolute");
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t const end = std::min(path.find('/', start), path.size());
    std::string_view const part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      refuse(path, "has an empty, \".\" or \"..\" part");
    start = end + 1;
  }
  std::size_t const slash = path.rfind('/');
  std::string_view const directories = slash == std::string_view::npos ? "" : path.substr(0, slash);
  Location location{directory_ + "/" + std::string(path), directory_, ""};
  location.name = std::string(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  if (!directories.empty()) location.directory.append("/").append(directories);

  if (make) makeDirectory(directory_);
  Fd base(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base) {
    if (!make && errno == ENOENT) return location;
    throw MountException(systemError(directory_));
  }
  Fd const parent = descend(std::move(base), directory_, path, directories, make);
  struct stat status {};
  if (parent && ::fstatat(parent.get(), location.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(status.st_mode)) {
    refuse(path, "names a symbolic link or another thing than a file");
  }
  return location;
}

std::unique_ptr<Pondo::Table> EntityManager::mountWriter(std::string_view path,
                                                         Pondo::Format const& format,
                                                         U32 startRows) {
  return Pondo::Table::writer(locate(path, true).path, format, startRows);
}

std::unique_ptr<Pondo::Table> EntityManager::mountReader(std::string_view path,
                                                         Pondo::Format const& format,
                                                         Pondo::KeyListener& listener) {
  Location const location = locate(path, true);
  auto follower = std::make_shared<Watch::Follower>(Pondo::Table::reader(location.path, format),
                                                    listener,
                                                    location.name);
  watch_->follow(follower, location.directory);
  return std::make_unique<Watch::Mounted>(std::move(follower));
}

void EntityManager::cleanup(std::string_view path) {
  Pondo::Table::cleanup(locate(path, false).path);
}

Zav::Ptr<EntityManager> entityManagerFactory(std::string directory) {
  return Zav::allocate<EntityManager>(std::move(directory));
}

}  // namespace Vessra
