// The idle cores of the process's affinity, read from the system's counts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "decoder/bands/spare_cores.h"
#include "decoder/bands/worker_pool.h"

namespace {

TEST(SpareCores, ReadsTheIdleCoresOfTheAffinityOverAWhile) {
    SpareCores spare;
    // The system counts in ticks of 10 ms: too short a while tells nothing.
    EXPECT_LT(spare.Sample(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
#ifdef __linux__
    EXPECT_TRUE(spare.Soon());
    const double cores = spare.Sample();
    EXPECT_GE(cores, 0);
    EXPECT_LE(cores, WorkerPool::UsableCores() + 0.01);
    EXPECT_FALSE(spare.Soon());
#else
    EXPECT_FALSE(spare.Soon());
    EXPECT_LT(spare.Sample(), 0);
#endif
}

}  // namespace
