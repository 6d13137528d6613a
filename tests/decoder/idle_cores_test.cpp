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
    // At once: what the threads runnable now leave, where that is known.
    EXPECT_LE(idle.Sample(), WorkerPool::UsableCores() - 1 + 0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(idle.Sample(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cores = idle.Sample();
    EXPECT_GE(cores, 0);
    EXPECT_LE(cores, WorkerPool::UsableCores() + 0.01);
}

// A machine whose cores' times and runnable threads are set, on a clock
// that moves only when told.
class CountedMachine : public Machine {
public:
    int cores = 4;
    int runnable = 0;
    uint64_t idle = 0;
    uint64_t total = 0;
    std::chrono::steady_clock::time_point now{};

    int UsableCores() override { return cores; }
    bool ReadCoreTimes(IdleCores::Times* times) override {
        *times = IdleCores::Times{idle, total, cores, runnable};
        return true;
    }
    std::chrono::steady_clock::time_point Now() override { return now; }
    double ThreadCpuSeconds() override { return -1; }
    double HandoverSeconds() override { return 50e-6; }
};

// Before the first tick has passed: once, the cores the threads runnable
// now leave (the reader's among them); then the counts over the while.
TEST(IdleCores, TellsWhatRunsNowBeforeTheFirstTick) {
    struct Case {
        int runnable;
        double first;  // negative: no figure
    };
    for (const Case& c : {Case{1, 3}, Case{3, 1}, Case{9, 0}, Case{0, -1}}) {
        CountedMachine machine;
        machine.runnable = c.runnable;
        IdleCores idle(machine);
        machine.now += std::chrono::milliseconds(2);
        EXPECT_EQ(idle.Sample(), c.first) << c.runnable;
        EXPECT_LT(idle.Sample(), 0) << c.runnable;
        machine.now += std::chrono::milliseconds(10);
        machine.idle += 2 * 120;  // two of the four cores idle over 12 ms
        machine.total += 4 * 120;
        EXPECT_DOUBLE_EQ(idle.Sample(), 2) << c.runnable;
    }
}

}  // namespace
