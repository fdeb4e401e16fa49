#pragma once

// A table as a reader follows it: the file at a path, which may not exist yet, may be removed,
// and may be replaced by another. The reader maps rows read-only and writes nothing to the file
// but its wish to be woken.

#include <sys/types.h>

#include <optional>
#include <string>

#include <pondo/KeyShadow.h>
#include <pondo/Rows.h>
#include <pondo/System.h>
#include <pondo/Table.h>

namespace Pondo {

class Reader final : public Table {
 public:
  Reader(std::string path, Format const& format);
  ~Reader() override;

  Role role() const override { return Role::reader; }
  Format const& format() const override { return format_; }

  void write(Key key, std::span<std::byte const> row) override;
  bool remove(Key key, RowSink* removed) override;
  std::span<std::byte> directWrite(Key key, U32 size) override;
  void directCommit() override;

  bool lookup(Key key, RowSink& sink) const override;
  U32 rows() const override;
  U64 sequence() const override;
  bool next(Cursor& cursor, RowSink& sink) const override;

  bool poll(KeyListener& listener, U32 budget) override;
  bool sleep() override;
  std::string const& path() const override { return path_; }
  void recheck() override { recheck_ = true; }

 private:
  /// The file that this reader maps, while there is one.
  struct Attached {
    Fd fd;
    Region rows;  // the whole file, read-only
    Region bell;  // the header's page, writable, for `sleepers`
    dev_t device;
    ino_t inode;
    std::optional<Rows> view;
  };

  /// What the next poll does: follow the ring, or compare the whole table with the shadow, first
  /// walking the index and then looking for keys that it no longer has.
  enum class Phase : U8 { following, walking, sweeping };

  /// How much one poll may still do.
  struct Budget {
    U32 reports;
    U64 steps;
    bool spent() const { return reports == 0 || steps == 0; }
  };

  void attach();
  bool grow();
  void look(KeyListener& listener, Budget& budget);
  void resynchronise();
  void walkAgainIfLapped();

  bool follow(KeyListener& listener, Budget& budget);
  void walk(KeyListener& listener, Budget& budget);
  void sweep(KeyListener& listener, Budget& budget);
  void compare(U32 hash, std::byte const* key, KeyListener& listener, Budget& budget);
  /// `stamp`: the row's, just read, or 0 to read it; `known`: what the shadow holds of the key,
  /// just found, or null to find it.
  void tell(Key key, U64 stamp, KeyShadow::Known* known, KeyListener& listener, Budget& budget);
  U64 stampOf(Key key) const { return file_ ? file_->view->stampOf(key) : 0; }

  U64 ringHead() const;
  [[noreturn]] void refuseWrite() const;

  std::string path_;
  Format format_;
  std::optional<Attached> file_;
  KeyShadow shadow_;
  U64 tail_ = 0;      // the ring's next change to read
  U64 lastHead_ = 0;  // the ring's head when the last poll ended
  bool recheck_ = false;
  Phase phase_ = Phase::walking;
  Cursor cursor_;
  std::size_t sweepAt_ = 0;
  U64 sweptGeneration_ = 0;   // of the shadow, when the sweep began or last started again
  bool walkedAgain_ = false;  // since the last walk ended
  U32 epoch_ = 1;
};

}  // namespace Pondo
