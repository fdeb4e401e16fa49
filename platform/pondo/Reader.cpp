#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <bravik/Corruption.h>
#include <pondo/Reader.h>

namespace Pondo {

using Layout::word;

Reader::Reader(std::string path, Format const& format)
    : path_(std::move(path)), format_(format), shadow_(format.keySize) {
  checkFormat(format);
  attach();
  resynchronise();  // so that the first poll tells of every row there is
}

Reader::~Reader() = default;

// A reader needs write access only for the header's page, where it asks to be woken. Nothing
// changes until the new file is mapped, so a reader that cannot attach keeps what it had.
void Reader::attach() {
  Fd fd(::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT) {
      throw MountException(
          accessError(path_,
                      "a reader needs write access to a table's file, to ask for its doorbell",
                      "file"));
    }
    file_.reset();
    return;
  }
  Mapped mapped = mapChecked(fd.get(), format_, path_, false);
  struct stat status {};
  Region bell;
  if (::fstat(fd.get(), &status) != 0 || !bell.map(fd.get(), Layout::headerBytes, true)) {
    throw MountException(systemError(path_));
  }
  file_.emplace(Attached{std::move(fd),
                         std::move(mapped.region),
                         std::move(bell),
                         status.st_dev,
                         status.st_ino,
                         std::nullopt});
  file_->view.emplace(path_, mapped.geometry, file_->rows, [this] { return grow(); });
}

bool Reader::grow() {
  U64 const size = word(file_->view->header().fileSize).load(std::memory_order_acquire);
  if (size <= file_->rows.size() || size > Layout::maxFileBytes) return false;
  struct stat status {};
  if (::fstat(file_->fd.get(), &status) != 0 || static_cast<U64>(status.st_size) < size) {
    return false;  // the header claims more than the file has: damage
  }
  if (!file_->rows.map(file_->fd.get(), size, false)) {
    throw TableFullException(systemError("mapping " + path_ + " larger"));
  }
  return true;
}

U64 Reader::ringHead() const {
  if (!file_) return 0;
  return word(file_->view->header().ringHead).load(std::memory_order_seq_cst);
}

void Reader::resynchronise() {
  ++epoch_;
  phase_ = Phase::walking;
  cursor_.restart();
  sweepAt_ = 0;
  sweptGeneration_ = shadow_.generation();
  tail_ = ringHead();
}

// ---- Following

bool Reader::poll(KeyListener& listener, U32 budget) {
  if (budget == 0) return recheck_ || phase_ != Phase::following || ringHead() != tail_;
  Budget left{budget, U64{budget} * 64 + 256};
  if (std::exchange(recheck_, false)) {
    try {
      look(listener, left);
    } catch (...) {
      recheck_ = true;  // looked again at the next poll
      throw;
    }
  }
  if (phase_ != Phase::following) walkAgainIfLapped();
  while (!left.spent()) {
    if (phase_ == Phase::walking) {
      walk(listener, left);
    } else if (phase_ == Phase::sweeping) {
      sweep(listener, left);
    } else if (!follow(listener, left)) {
      return false;
    }
  }
  lastHead_ = ringHead();
  return recheck_ || phase_ != Phase::following || lastHead_ != tail_;
}

// A walk that the writer lapped ends in a walk of the whole table again, which tells again of
// every row that changed behind it. Once the writer has stopped, the rest of the first walk is
// wasted: the reader starts the second at once. It does so once a walk, so that a writer that
// pauses between bursts never keeps a reader from finishing.
void Reader::walkAgainIfLapped() {
  if (!file_ || walkedAgain_) return;
  U64 const head = ringHead();
  if (head != lastHead_ || head - tail_ <= file_->view->geometry().ringCapacity) return;
  resynchronise();
  walkedAgain_ = true;
}

bool Reader::sleep() {
  if (recheck_ || phase_ != Phase::following) return false;
  if (!file_) return true;  // the directory's watch tells of a file that appears
  auto& header = *reinterpret_cast<Layout::Header*>(file_->bell.base());
  word(header.sleepers).store(1, std::memory_order_seq_cst);
  return ringHead() == tail_;
}

// The file may have been removed or replaced, or its writer may have died between publishing a
// change and announcing it, leaving the change's key just past the ring's head.
void Reader::look(KeyListener& listener, Budget& budget) {
  struct stat status {};
  bool const exists = ::lstat(path_.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) throw MountException(systemError(path_));
  if (file_ && exists && status.st_dev == file_->device && status.st_ino == file_->inode) {
    std::array<std::byte, Format::maxKeySize> key{};
    U32 hash = 0;
    if (file_->view->ringEntry(ringHead(), hash, key.data())) {
      compare(hash, key.data(), listener, budget);
    }
    return;
  }
  if (!file_ && !exists) return;
  attach();
  shadow_.forgetStamps();  // stamps of another file say nothing of this one
  resynchronise();
}

// The head is read again only on reaching it: it lies on the line that the writer stores to at
// every change, and each read by a reader makes the writer's next store wait for that line.
bool Reader::follow(KeyListener& listener, Budget& budget) {
  if (!file_) return false;
  U64 head = ringHead();
  while (!budget.spent()) {
    if (head == tail_) head = ringHead();
    if (head == tail_) return false;
    if (head < tail_ || head - tail_ > file_->view->geometry().ringCapacity) {
      resynchronise();  // lapped
      return true;
    }
    std::array<std::byte, Format::maxKeySize> key{};
    U32 hash = 0;
    if (!file_->view->ringEntry(tail_, hash, key.data())) {
      resynchronise();  // lapped while reading
      return true;
    }
    ++tail_;
    --budget.steps;
    compare(hash, key.data(), listener, budget);
  }
  return true;
}

void Reader::compare(U32 hash, std::byte const* bytes, KeyListener& listener, Budget& budget) {
  Key const key{hash, {bytes, format_.keySize}};
  U64 const stamp = stampOf(key);
  KeyShadow::Known* const known = shadow_.find(key);
  if (known == nullptr ? stamp != 0 : known->stamp != stamp) {
    tell(key, stamp, known, listener, budget);
  } else if (known != nullptr) {
    known->epoch = epoch_;
  }
}

// The listener looks the key up while the writer goes on, so it may see a later row than the one
// compared, or a row that came and went. The shadow keeps what the listener saw only when nothing
// can have changed around it; otherwise it keeps a stamp that no row has, so that the key's next
// comparison tells of it again.
void Reader::tell(Key key, U64 stamp, KeyShadow::Known* known, KeyListener& listener,
                  Budget& budget) {
  std::array<std::byte, Format::maxKeySize> bytes{};
  std::memcpy(bytes.data(), key.bytes.data(), format_.keySize);
  Key const copy{key.hash, std::span(bytes).first(format_.keySize)};

  // The head matters only for a key that has no row, and must then be read before its stamp. The
  // line that it lies on is stored to at every change, so it is not read for a key that has one.
  // A stamp that the caller has just read stands for the row's: if the row changes meanwhile,
  // its change lies ahead in the ring and is compared again.
  U64 head = 0;
  U64 before = stamp != 0 ? stamp : stampOf(copy);
  if (before == 0) {
    head = ringHead();
    before = stampOf(copy);
  }
  if (before == 0) {
    shadow_.erase(copy);
  } else if (known != nullptr) {
    *known = {before, epoch_};
  } else {
    shadow_.set(copy, {before, epoch_});
  }
  --budget.reports;
  listener.onKey(copy);
  U64 const after = stampOf(copy);
  bool const settled = after == before && (after != 0 || ringHead() == head);
  if (!settled) shadow_.set(copy, {KeyShadow::unknown, epoch_});
}

// ---- Comparing the whole table, after being lapped or finding another file

void Reader::walk(KeyListener& listener, Budget& budget) {
  while (!budget.spent()) {
    Rows::Entry entry;
    if (!file_ || !file_->view->next(cursor_, entry, nullptr)) {
      phase_ = Phase::sweeping;
      return;
    }
    Key const key{entry.hash, std::span(entry.key).first(format_.keySize)};
    cursor_.at(key);
    --budget.steps;
    KeyShadow::Known* const known = shadow_.find(key);
    if (known != nullptr && known->stamp == entry.stamp) {
      known->epoch = epoch_;
    } else {
      tell(key, entry.stamp, known, listener, budget);
    }
  }
}

// Every key that the walk did not meet has gone, or has come back since. Erasing leaves the
// other slots where they are; a key that comes back may move them all, and the sweep starts again.
void Reader::sweep(KeyListener& listener, Budget& budget) {
  for (; !budget.spent() && sweepAt_ != shadow_.slots(); ++sweepAt_) {
    if (sweptGeneration_ != shadow_.generation()) {
      sweptGeneration_ = shadow_.generation();
      sweepAt_ = 0;
    }
    --budget.steps;
    Key key;
    KeyShadow::Known* const known = shadow_.at(sweepAt_, key);
    if (known != nullptr && known->epoch != epoch_) tell(key, 0, known, listener, budget);
  }
  if (sweepAt_ == shadow_.slots()) {
    phase_ = Phase::following;
    walkedAgain_ = false;
  }
}

// ---- Reading

bool Reader::lookup(Key key, RowSink& sink) const {
  checkKey(format_, key);
  return file_ && file_->view->lookup(key, sink);
}

// A writer that died between publishing a change and moving the head left the count either as it
// was or as the change makes it, and the change's key, with the count that it makes, just past the
// head; whether the change was published shows in the index. Nothing is counted otherwise. A
// change moves the count by one: any other number is not one that this writer wrote there.
U32 Reader::rows() const {
  if (!file_) return 0;
  U64 const head = ringHead();
  U64 rows = word(file_->view->header().rows).load(std::memory_order_acquire);
  std::array<std::byte, Format::maxKeySize> key{};
  U32 hash = 0;
  U32 made = 0;
  if (file_->view->ringEntry(head, hash, key.data(), &made) &&
      (made == rows + 1 || U64{made} + 1 == rows)) {
    try {
      bool const present = stampOf({hash, std::span(key).first(format_.keySize)}) != 0;
      if ((made > rows) == present) rows = made;
    } catch (Bravik::CorruptionDetectedException const&) {
      // Reads of the rows report the damage; the count stays the one stored.
    }
  }
  return static_cast<U32>(std::min<U64>(rows, 0xFFFF'FFFF));
}

U64 Reader::sequence() const { return ringHead(); }

bool Reader::next(Cursor& cursor, RowSink& sink) const {
  Rows::Entry entry;
  if (!file_ || !file_->view->next(cursor, entry, &sink)) return false;
  cursor.at({entry.hash, std::span(entry.key).first(format_.keySize)});
  return true;
}

// ---- Writing, which a reader may not

void Reader::refuseWrite() const {
  throw RoleException(path_ + " is mounted for reading and cannot be written");
}

void Reader::write(Key, std::span<std::byte const>) { refuseWrite(); }
bool Reader::remove(Key, RowSink*) { refuseWrite(); }
std::span<std::byte> Reader::directWrite(Key, U32) { refuseWrite(); }
void Reader::directCommit() { refuseWrite(); }

}  // namespace Pondo
