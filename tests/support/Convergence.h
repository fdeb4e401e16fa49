#pragma once

#include <sys/socket.h>

#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "support/Links.h"

namespace Testing {

/// The rule of streaming, tried: seeded changes of an original, through outputs of 64 to 256
/// bytes and a small socket buffer, with stalls and lost connections at random points, in both
/// modes of the adapter. Once the last connection has drained, the copy must equal the original.
/// `make()` makes an entity, `change(entity, random)` changes it once, and `expectEqual(copy,
/// original)` compares.
template <typename Make, typename Change, typename ExpectEqual>
void expectConvergence(std::mt19937::result_type seed, int rounds, int changes, Make const& make,
                       Change const& change, ExpectEqual const& expectEqual) {
  std::mt19937 random(seed);
  for (int round = 0; round != rounds; ++round) {
    SCOPED_TRACE(round);
    auto const original = make();
    auto const copy = make();
    std::size_t const limit = 64 + 64 * static_cast<std::size_t>(round % 4);
    auto const connect = [&] {
      auto link = std::make_unique<Link>(limit);
      int const small = 2048;
      ::setsockopt(link->here->fileDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      link->here->publish(original, {.flowOnDemand = round % 2 == 0});
      link->there->subscribe(copy);
      return link;
    };
    auto link = connect();
    for (int each = 0; each != changes; ++each) {
      change(*original, random);
      if (random() % 50 == 0) link->here->dispatch();
      if (random() % 70 == 0) link->there->dispatch();
      if (random() % 1000 == 0) link = connect();  // the old one is lost, with what it held
    }
    link->drain();
    expectEqual(*copy, *original);
  }
}

}  // namespace Testing
