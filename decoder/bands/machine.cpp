/*
 * Forwards Machine's questions to the worker pool, the idle counts and the clocks, keeping no
 * state.
 */
#include "decoder/bands/machine.h"

#include "decoder/bands/thread_cpu_time.h"
#include "decoder/bands/worker_pool.h"

namespace {

class RealMachine : public Machine {
public:
    int UsableCores() override { return WorkerPool::UsableCores(); }
    bool ReadCoreTimes(IdleCores::Times* times) override { return IdleCores::Read(times); }
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
    // Without the :: this method would call itself.
    double ThreadCpuSeconds() override { return ::ThreadCpuSeconds(); }
    double HandoverSeconds() override { return WorkerPool::HandoverSeconds(); }
};

}  // namespace

Machine& Machine::Real() {
    // Made at the first call, once even if threads race.
    static RealMachine machine;
    return machine;
}
