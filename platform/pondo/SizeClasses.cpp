/*
 * Builds a rising list of block sizes once, in which a binary search then finds each row's class.
 */
#include <algorithm>

#include <pondo/SizeClasses.h>

namespace Pondo {

SizeClasses::SizeClasses(U32 keySize, U32 maxRowSize) : rowAt_(Layout::rowAt(keySize)) {
  U64 const largest = Layout::roundUp(rowAt_ + maxRowSize);
  // Each step adds at least one unit, so the sizes strictly rise and the loop ends.
  for (U64 size = Layout::roundUp(rowAt_ + 1); size < largest;
       size = std::max(size + Layout::unit, Layout::roundUp(size * 5 / 4))) {
    bytes_.push_back(size);
  }
  bytes_.push_back(largest);
}

U8 SizeClasses::forRow(U32 size) const {
  auto const found = std::lower_bound(bytes_.begin(), bytes_.end(), rowAt_ + size);
  // A row too large for the last block yields `count()`, which is no valid class.
  return static_cast<U8>(found - bytes_.begin());
}

}  // namespace Pondo
