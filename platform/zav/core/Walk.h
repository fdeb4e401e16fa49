#pragma once

#include <iterator>

namespace Zav {

/// The base of the model's iterators. Each knows its own end (it is then false), so it is also a
/// range: `for (auto via : entry.viaIteratorConst())`. It does not keep what it walks alive.
template <typename Iterator>
class Walk {
 public:
  Iterator begin() const { return static_cast<Iterator const&>(*this); }
  std::default_sentinel_t end() const { return {}; }

  friend bool operator==(Iterator const& iterator, std::default_sentinel_t) { return !iterator; }
};

}  // namespace Zav
