// The idle cores of the process's affinity, read from the system's counts of
// each core.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "decoder/bands/idle_cores.h"
#include "decoder/bands/machine.h"
#include "decoder/bands/worker_pool.h"

namespace {

// The system counts in ticks of 10 ms or more: too short a while tells
// nothing, and one too long tells of long ago and starts afresh.
TEST(IdleCores, ReadsTheIdleCoresOverARecentWhile) {
    IdleCores idle(Machine::Real());
    EXPECT_LT(idle.Sample(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(idle.Sample(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cores = idle.Sample();
    EXPECT_GE(cores, 0);
    EXPECT_LE(cores, WorkerPool::UsableCores() + 0.01);
}

}  // namespace
