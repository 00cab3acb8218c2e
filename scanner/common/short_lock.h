#pragma once
// The lock of the scanners' shared tables (directory listings, snapshots,
// cached parses). It is held for a look-up and a few pointer moves, and
// every thread of the scan pool takes one for every file and directory, so
// two threads often meet at one. A waiter spins briefly before it sleeps:
// a sleep and its wake-up cost far more than the hold, and std::mutex puts
// a waiter to sleep at once.

#include <oneapi/tbb/mutex.h>

namespace velkor::scanner {

using ShortLock = tbb::mutex;

}  // namespace velkor::scanner
