#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <pondo/Reader.h>
#include <pondo/Table.h>
#include <pondo/Writer.h>

namespace Pondo {

void Cursor::at(Key key) {
  started_ = true;
  hash_ = key.hash;
  size_ = static_cast<U32>(std::min(key.bytes.size(), bytes_.size()));
  std::memcpy(bytes_.data(), key.bytes.data(), size_);
}

namespace {

bool sameFile(int fd, std::string const& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool exists(std::string const& path) {
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0;
}

/// Unlinks a named temporary file when it goes out of scope.
struct Temporary {
  std::string path;
  ~Temporary() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

[[noreturn]] void refuseMaking(std::string const& path) {
  throw MountException(
      accessError("making " + path,
                  "a writer needs write access to the directory where it makes a table's file",
                  "directory"));
}

// A file appears under its name only when it is whole, so no reader sees a half-made header, and
// only where there was none, so two writers starting at once cannot both make one.
Fd created(std::string const& path, Format const& format, U32 startRows) {
  auto const slash = path.rfind('/');
  std::string const directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Temporary temporary;
  Fd fd(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0664));
  if (!fd) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) refuseMaking(path);
    temporary.path = path + ".new." + std::to_string(::getpid());
    fd = Fd(
        ::open(temporary.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664));
    if (!fd) refuseMaking(temporary.path);
  }
  if (!tryLockForWriting(fd.get())) throw MountException(systemError("locking " + path));
  Writer::lay(fd.get(), format, startRows, Table::Role::writer);

  int linked = 0;
  if (temporary.path.empty()) {
    std::string const self = "/proc/self/fd/" + std::to_string(fd.get());
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    linked = ::link(temporary.path.c_str(), path.c_str());
  }
  if (linked == 0) return fd;
  if (errno == EEXIST) return Fd();  // another writer made it first
  refuseMaking(path);
}

/// Opens the file at `path` and takes the writer's lock, or answers an empty descriptor when the
/// file is not there, or not the one that was opened by the time it was locked.
Fd locked(std::string const& path, char const* refusal) {
  Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return fd;
    throw MountException(systemError(path));
  }
  if (tryLockForWriting(fd.get())) return sameFile(fd.get(), path) ? std::move(fd) : Fd();
  if (errno != EAGAIN && errno != EACCES) throw MountException(systemError("locking " + path));
  if (sameFile(fd.get(), path)) throw MountException(path + refusal);
  return Fd();
}

constexpr int maxTries = 16;  // each try is spoilt only by another process's change to the path

}  // namespace

// In memory of the process's own, which a child that it forks has a copy of.
std::unique_ptr<Table> Table::local(Format const& format, U32 startRows) {
  checkFormat(format);
  Mapped mapped = checked(Writer::lay(-1, format, startRows, Role::local), format);
  return std::make_unique<Writer>(Fd(), "", format, Role::local, std::move(mapped), nullptr);
}

std::unique_ptr<Table> Table::writer(std::string const& path, Format const& format, U32 startRows) {
  checkFormat(format);
  ForkHold const hold;  // from the opening of the file until its descriptor is kept as a claim
  for (int tries = 0; tries != maxTries; ++tries) {
    Fd fd = locked(path, " is held by another writer");
    if (!fd && !exists(path)) fd = created(path, format, startRows);
    if (!fd) continue;
    Mapped mapped = mapChecked(fd.get(), format, path, true);
    return std::make_unique<Writer>(std::move(fd),
                                    path,
                                    format,
                                    Role::writer,
                                    std::move(mapped),
                                    &hold);
  }
  throw MountException(path + " kept being replaced while it was mounted");
}

std::unique_ptr<Table> Table::reader(std::string const& path, Format const& format) {
  return std::make_unique<Reader>(path, format);
}

void Table::cleanup(std::string const& path) {
  for (int tries = 0; tries != maxTries; ++tries) {
    Fd const fd = locked(path, " is held by a writer, so it cannot be cleaned up");
    if (!fd) {
      if (!exists(path)) return;
      continue;
    }
    // No new file can take the name while this one has it, and no writer can take this one.
    if (::unlink(path.c_str()) != 0) throw MountException(systemError("removing " + path));
    return;
  }
  throw MountException(path + " kept being replaced while it was cleaned up");
}

}  // namespace Pondo
