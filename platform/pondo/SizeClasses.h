#pragma once

// The sizes of a table's blocks. Every process derives them alike from the key size and the
// largest row, so they need no room in the file.

#include <vector>

#include <pondo/Layout.h>
#include <zav/core/Types.h>

namespace Pondo {

class SizeClasses {
 public:
  /// Classes grow by a quarter from the smallest block, and the last fits the largest row exactly,
  /// so a table of rows of one size wastes nothing and any other row at most a quarter.
  SizeClasses(U32 keySize, U32 maxRowSize);

  U8 count() const { return static_cast<U8>(bytes_.size()); }
  U64 bytes(U8 sizeClass) const { return bytes_[sizeClass]; }
  U64 rowRoom(U8 sizeClass) const { return bytes_[sizeClass] - rowAt_; }

  /// The smallest class whose blocks hold a row of `size` bytes, which must not exceed the largest.
  U8 forRow(U32 size) const;

 private:
  U64 rowAt_;
  std::vector<U64> bytes_;
};

}  // namespace Pondo
