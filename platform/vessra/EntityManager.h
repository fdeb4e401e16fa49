#pragma once

// The directory in which a router's processes keep their shared tables, and the one descriptor on
// which a process sleeps until a table that it reads has something to report.

#include <memory>
#include <string>
#include <string_view>

#include <pondo/Table.h>
#include <zav/core/Ptr.h>

namespace Vessra {

/// Holds the tables that a process has mounted under one directory. Not thread-safe: one thread
/// at a time per manager, and the tables it mounts. A child forked without exec may go on with its
/// copy, wherever it forked: in a listener, beside another thread's dispatch, or between calls.
/// Before the copy's first use of its descriptors there (`fileDescriptor`, `dispatch`, a mount,
/// or the rest of a dispatch that the child was forked in), it makes descriptors of its own under
/// the same numbers and starts afresh: its readers look at their tables again, and one that was
/// being polled as the child forked is followed by a new reader, which tells of every row. A
/// dispatch that the child inherited goes no further once its listener returns, and the child's
/// own `dispatch`, in that listener or later, works as a fresh manager's does. Before and after,
/// the copy takes nothing from the parent's.
class EntityManager : public Zav::PtrInterface {
 public:
  static Zav::AllocTrackTypeInfo zavAllocTrackTypeInfo_;

  /// Makes nothing on disk; mounting makes what it needs.
  explicit EntityManager(std::string directory);
  ~EntityManager() override;

  std::string const& directory() const;

  /// Tells this manager from every other of the process, also from one made later at its address.
  U64 identity() const { return identity_; }

  /// Readable while any table mounted for reading has something to report; `dispatch` then
  /// reports it. Level-triggered, for poll, select or epoll. A reader that has just heard of
  /// changes looks for more by the clock, 50 to 200 microseconds apart, before it asks to be
  /// rung: a change that follows within that spell makes the descriptor readable at the next
  /// look and costs its writer nothing. A reader that a writer outruns hears of a few keys a
  /// millisecond until the writer stops, and then of the rest at once.
  int fileDescriptor() const;

  /// Does a bounded amount of work and never blocks: tells the listeners of reader tables of
  /// changed keys. A listener may mount, unmount or destroy tables, this one included, and drop
  /// the last reference to the manager; its own call of `dispatch` returns at once, and the outer
  /// one goes on, unless the listener is a child's, forked inside it (see above). An error of one
  /// table, or thrown by its listener, reaches the caller and costs the other tables nothing: the
  /// next call goes on with those not yet polled, and polls the one that raised again last.
  void dispatch();

  /// `path` is relative to the directory: no empty, "." or ".." part, and no symbolic link on
  /// the way. Directories are made as needed; files and directories follow the umask and are
  /// never writable by others. Other paths raise `Pondo::MountException`.
  std::unique_ptr<Pondo::Table> mountWriter(std::string_view path, Pondo::Format const& format,
                                            U32 startRows);

  /// The reader's changes reach `listener` inside `dispatch`, until the table is destroyed.
  std::unique_ptr<Pondo::Table> mountReader(std::string_view path, Pondo::Format const& format,
                                            Pondo::KeyListener& listener);

  /// Removes the table's file, so that the next writer starts afresh and its readers hear every
  /// row go. Refused with `Pondo::MountException` while a writer holds it.
  void cleanup(std::string_view path);

 private:
  struct Location;
  Location locate(std::string_view path, bool make) const;

  std::string directory_;
  U64 identity_;
  class Watch;
  std::unique_ptr<Watch> watch_;
};

Zav::Ptr<EntityManager> entityManagerFactory(std::string directory);

}  // namespace Vessra
