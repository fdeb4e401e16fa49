#pragma once

// The locks that a process keeps for as long as it runs, as a forked child must find them.

#include <pthread.h>

#include <memory>

namespace Zav {

/// Has every `fork` take the lock that `lockOf()` gives first, and free it after. A child has only
/// the thread that forked it, so a lock that another thread held as it forked would stay held
/// there for good; the child has a fresh lock, for the old one may record waiters that the child
/// does not have, to which an unlock would hand it. For a lock that lives as long as the process,
/// under which nothing forks or takes another lock of this kind. Call it once, before the process
/// has threads that fork: as the library loads.
template <typename Lock, Lock& (*lockOf)()>
void holdAcrossForks() {
  ::pthread_atfork([] { lockOf().lock(); },
                   [] { lockOf().unlock(); },
                   [] { std::construct_at(&lockOf()); });
}

}  // namespace Zav
