#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <zav/value/Value.h>

namespace Testing {

using Bytes = std::vector<U8>;

/// The message of the `Error` that `action` raises. Any other error passes, and fails the test.
template <typename Error = Zav::RangeException, typename Action>
std::string errorOf(Action const& action) {
  try {
    action();
  } catch (Error const& error) {
    return error.what();
  }
  return "(no error)";
}

/// Pairs of hexadecimal digits; blanks are for the reader.
inline Bytes hex(std::string_view digits) {
  Bytes bytes;
  for (std::size_t i = 0; i < digits.size(); i += digits[i] == ' ' ? 1 : 2) {
    if (digits[i] == ' ') continue;
    bytes.push_back(static_cast<U8>(std::stoul(std::string(digits.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline Bytes zeros(std::size_t count) { return Bytes(count); }

inline Bytes join(std::initializer_list<Bytes> pieces) {
  Bytes bytes;
  for (Bytes const& piece : pieces) std::ranges::copy(piece, std::back_inserter(bytes));
  return bytes;
}

template <typename T>
Bytes imageOf(T const& value) {
  auto const* const first = reinterpret_cast<U8 const*>(&value);
  return {first, first + sizeof value};
}

template <typename T>
Bytes logged(T const& value) {
  auto const out = Zav::allocate<Zav::NboAttrLog::Out>();
  out << value;
  return {out->bytes().begin(), out->bytes().end()};
}

/// What the type's own reader makes of the bytes, all of which it must consume.
template <typename T>
T received(Bytes const& bytes) {
  Zav::NboAttrLog::In in(bytes);
  T value(&in, Zav::StreamBogon());
  EXPECT_EQ(in.remaining(), 0U);
  return value;
}

/// The value comes back from its string form and from the attribute log, and any shorter piece of
/// the latter is refused.
template <typename T>
void expectReadsBack(T const& value) {
  SCOPED_TRACE(valueToStrep(value));
  EXPECT_EQ(Zav::strepToValue<T>(valueToStrep(value)), value);
  if constexpr (Zav::StreamedValue<T>) {
    Bytes const bytes = logged(value);
    EXPECT_EQ(received<T>(bytes), value);
    for (auto end = bytes.begin(); end != bytes.end(); ++end) {
      EXPECT_THROW(received<T>(Bytes(bytes.begin(), end)), Zav::RangeException);
    }
  }
}

/// Each value orders before, and differs from, every later one.
template <typename T>
void expectAscending(std::vector<T> const& values) {
  for (std::size_t i = 0; i != values.size(); ++i) {
    for (std::size_t j = 0; j != values.size(); ++j) {
      EXPECT_EQ(values[i] < values[j], i < j) << "positions " << i << " and " << j;
      EXPECT_EQ(values[i] == values[j], i == j) << "positions " << i << " and " << j;
    }
  }
}

/// A copy of `value` after `change`.
template <typename T, typename Change>
T with(T value, Change const& change) {
  change(value);
  return value;
}

/// The one-at-a-time hash of the bytes, written apart from the library's.
inline U32 referenceHash(Bytes const& bytes) {
  U32 h = 0;
  for (U8 const byte : bytes) {
    h = (h + byte) * 1025;
    h ^= h >> 6;
  }
  h *= 9;
  h ^= h >> 11;
  return h * 32769;
}

}  // namespace Testing
