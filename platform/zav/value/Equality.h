#pragma once

#include <zav/value/Visit.h>

namespace Zav {

/// A keyed collection inside a value is a set: its members' values take no part in equality.
template <Collection Map>
bool equalKeys(Map const& a, Map const& b) {
  if (a.count() != b.count()) return false;
  for (auto inA = a.iteratorConst(), inB = b.iteratorConst(); inA; ++inA, ++inB) {
    if (inA.key() != inB.key()) return false;
  }
  return true;
}

// Flattened, so that the model folds away and leaves the comparisons one would write by hand.
template <typename T>
[[gnu::flatten]] inline bool equalFields(T const& a, T const& b) {
  bool equal = true;
  forEachField<T>([&](auto const& field) {
    using Type = TypeOfItem<decltype(field)>;
    if constexpr (Collection<Type> && !Array<Type>) {
      equal = equal && equalKeys(field.get(a), field.get(b));
    } else {
      equal = equal && field.get(a) == field.get(b);
    }
  });
  return equal;
}

}  // namespace Zav
