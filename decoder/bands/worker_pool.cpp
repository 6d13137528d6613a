#include "decoder/bands/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

int WorkerPool::UsableCores() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    int cores = 0;
    for (; process != 0; process &= process - 1) ++cores;
    return cores > 0 ? cores : 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int cores = CPU_COUNT(&set);
    return cores > 0 ? cores : 1;
#endif
}

namespace {

using Clock = std::chrono::steady_clock;

// Measured on quiet cores: the last band ended within 50 us of the caller's
// own on 99% of the SD benchmark's pictures on 2 bands and on 55% of the HD
// one's on 4, the rest of those within 200 us. Being woken costs the caller
// about 30 us more than a wait in place; a longer wait would burn a core on
// the pictures whose last band starts late.
constexpr std::chrono::microseconds kWaitInPlace{50};

// A worker waits awake for its next task at most this long, whatever
// waking it takes (a machine whose wake-ups take longer is better off
// with workers that sleep).
constexpr std::chrono::microseconds kMostWarm{1000};
// A wait awake whose clock jumps this far lost its core to another thread:
// the machine's cores are wanted, and the worker sleeps for a while.
constexpr std::chrono::microseconds kPreempted{200};
constexpr std::chrono::milliseconds kColdAfterPreemption{1000};

// Each wake-up moves the mean this share of the way to what it took.
constexpr double kHandoverRate = 0.125;

std::atomic<double> handoverSeconds{0};

// A sleeping worker woken `taken` seconds after its task was handed; the
// mean starts with the first one timed.
void NoteHandover(double taken) {
    const double mean = handoverSeconds.load(std::memory_order_relaxed);
    if (mean == 0) return;
    handoverSeconds.store(mean + kHandoverRate * (taken - mean), std::memory_order_relaxed);
}

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// The pool lives while leases do: no thread of it outlasts the last decoder
// that decodes in bands, nor the library once every decoder is gone.
std::mutex& LeaseMutex() {
    static std::mutex mutex;
    return mutex;
}
int leases = 0;
WorkerPool* current = nullptr;

}  // namespace

WorkerPool::Lease::Lease() {
    std::lock_guard<std::mutex> lock(LeaseMutex());
    if (leases == 0) current = new WorkerPool(UsableCores() - 1);
    ++leases;
}

WorkerPool::Lease::~Lease() {
    std::lock_guard<std::mutex> lock(LeaseMutex());
    if (--leases > 0) return;
    delete current;
    current = nullptr;
}

struct WorkerPool::Batch {
    Task task;
    void* context;
    std::atomic<int> unfinished;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    // The last task to finish wakes the caller. Nothing touches the batch
    // after that: it lives on the caller's stack.
    void Finish() {
        if (unfinished.fetch_sub(1) != 1) return;
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_one();
    }
};

WorkerPool::WorkerPool(int workerCount) {
    workers.reserve(workerCount);
    // Fewer workers when threads run out (none at worst): callers then run
    // the remaining tasks themselves.
    for (int i = 0; i < workerCount; ++i) {
        try {
            std::unique_ptr<Worker> worker(new Worker);
            worker->thread = std::thread(&WorkerPool::Work, this, std::ref(*worker));
            workers.push_back(std::move(worker));
        } catch (...) {
            break;
        }
    }
}

double WorkerPool::TimeWakeUp() {
    WorkerPool* running;
    {
        // The caller's lease keeps the pool, once read.
        std::lock_guard<std::mutex> lock(LeaseMutex());
        running = current;
    }
    if (running == nullptr) return 0;
    WorkerPool& pool = *running;
    Worker* asleep = nullptr;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (auto& worker : pool.workers) {
            if (worker->idle && worker->state.load() == Worker::kAsleep) {
                worker->idle = false;
                asleep = worker.get();
                break;
            }
        }
    }
    if (asleep == nullptr) return 0;
    Batch batch;
    batch.task = [](void*, int) {};
    batch.context = nullptr;
    batch.unfinished.store(1);
    const Clock::time_point start = Clock::now();
    Hand(*asleep, batch, 0);
    std::unique_lock<std::mutex> lock(batch.mutex);
    batch.done.wait(lock, [&] { return batch.finished; });
    return std::chrono::duration<double>(Clock::now() - start).count();
}

WorkerPool::~WorkerPool() {
    for (auto& worker : workers) {
        worker->stopping.store(true);
        { std::lock_guard<std::mutex> lock(worker->mutex); }
        worker->wake.notify_one();
    }
    for (auto& worker : workers) worker->thread.join();
}

double WorkerPool::HandoverSeconds() {
    const double mean = handoverSeconds.load(std::memory_order_relaxed);
    if (mean > 0) return mean;
    // Not timed yet: once, on a worker asleep, where there is one.
    const double taken = TimeWakeUp();
    if (taken > 0) handoverSeconds.store(taken, std::memory_order_relaxed);
    return taken;
}

void WorkerPool::Hand(Worker& worker, Batch& batch, int index) {
    worker.index = index;
    worker.handed = Clock::now();
    worker.batch.store(&batch, std::memory_order_release);
    // A worker still awake sees the batch itself: no wake-up.
    int warm = Worker::kWarm;
    if (worker.state.compare_exchange_strong(warm, Worker::kBusy)) return;
    // Taking the lock orders this after a sleeper's look at its batch.
    { std::lock_guard<std::mutex> lock(worker.mutex); }
    worker.wake.notify_one();
}

WorkerPool::Batch* WorkerPool::Await(Worker& worker, Clock::duration warmFor, bool* lostCore) {
    *lostCore = false;
    // Taken in one step: the caller may take a batch back that the worker
    // has not taken (Run).
    const auto take = [&]() -> Batch* {
        if (worker.batch.load(std::memory_order_relaxed) == nullptr) return nullptr;
        return worker.batch.exchange(nullptr, std::memory_order_acquire);
    };
    if (warmFor > Clock::duration::zero()) {
        worker.state.store(Worker::kWarm);
        Clock::time_point last = Clock::now();
        const Clock::time_point until = last + warmFor;
        for (;;) {
            if (Batch* batch = take()) {
                worker.state.store(Worker::kBusy);
                return batch;
            }
            const Clock::time_point now = Clock::now();
            if (now - last > kPreempted) *lostCore = true;
            if (worker.stopping.load(std::memory_order_relaxed) || now >= until || *lostCore) break;
            last = now;
            CpuRelax();
        }
        // A caller that hired it meanwhile counted on its being awake and
        // woke nobody: its batch is there (or was taken back), and the wait
        // below ends at once (or at the next batch, whose caller wakes it).
        int warm = Worker::kWarm;
        worker.state.compare_exchange_strong(warm, Worker::kAsleep);
    } else {
        worker.state.store(Worker::kAsleep);
    }
    std::unique_lock<std::mutex> lock(worker.mutex);
    worker.wake.wait(lock, [&] {
        return worker.batch.load(std::memory_order_acquire) != nullptr || worker.stopping.load();
    });
    Batch* batch = take();
    worker.state.store(Worker::kBusy);
    if (batch != nullptr) NoteHandover(std::chrono::duration<double>(Clock::now() - worker.handed).count());
    return batch;
}

void WorkerPool::Work(Worker& worker) {
    Clock::duration warmFor = Clock::duration::zero();
    Clock::time_point coldUntil;
    for (;;) {
        const Clock::time_point ended = Clock::now();
        const Clock::duration wait = ended < coldUntil ? Clock::duration::zero() : warmFor;
        bool lostCore;
        Batch* batch = Await(worker, wait, &lostCore);
        if (batch == nullptr) return;
        const Clock::time_point came = Clock::now();
        // Awake next time for twice the wait this task took, where that was
        // short beside a wake-up: a wait awake lasts no longer than the
        // decoder's own gaps between its steps, and burns a core in vain at
        // most once when they grow.
        const Clock::duration gap = came - ended;
        const auto wakeUp = std::chrono::duration<double>(handoverSeconds.load(std::memory_order_relaxed));
        warmFor = gap <= 2 * wakeUp && gap <= kMostWarm / 2 ? 2 * gap : Clock::duration::zero();
        if (lostCore) coldUntil = came + kColdAfterPreemption;
        batch->task(batch->context, worker.index);
        // Idle again before the batch counts as done: the caller's next batch
        // finds this worker ready.
        {
            std::lock_guard<std::mutex> lock(mutex);
            worker.idle = true;
        }
        batch->Finish();
    }
}

void WorkerPool::Run(Task task, void* context, int count) {
    if (count <= 0) return;
    WorkerPool& pool = *current;
    Batch batch;
    batch.task = task;
    batch.context = context;
    batch.unfinished.store(count);

    // The worker of each task, none for those the caller runs.
    constexpr int kMaxTasks = 64;
    Worker* hired[kMaxTasks] = {};
    const int tasks = std::min(count, kMaxTasks);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        const int workerCount = static_cast<int>(pool.workers.size());
        const auto hire = [&](int index, Worker& worker) {
            worker.idle = false;
            hired[index] = &worker;
        };
        for (int index = 1; index < tasks && index <= workerCount; ++index) {
            if (pool.workers[index - 1]->idle) hire(index, *pool.workers[index - 1]);
        }
        int next = 0;  // the next worker to look at for the tasks left
        for (int index = 1; index < tasks; ++index) {
            while (hired[index] == nullptr && next < workerCount) {
                Worker& worker = *pool.workers[next++];
                if (worker.idle) hire(index, worker);
            }
        }
    }
    for (int index = 1; index < tasks; ++index) {
        if (hired[index] != nullptr) Hand(*hired[index], batch, index);
    }
    // Task 0, and those no worker was free for.
    task(context, 0);
    batch.Finish();
    for (int index = 1; index < count; ++index) {
        if (index < tasks && hired[index] != nullptr) continue;
        task(context, index);
        batch.Finish();
    }
    // A task its worker has not taken by now (a band later than a band's
    // time: the worker lost its core, or wakes slowly) is taken back and
    // run here.
    for (int index = 1; index < tasks; ++index) {
        Batch* handed = &batch;
        if (hired[index] == nullptr || !hired[index]->batch.compare_exchange_strong(handed, nullptr)) continue;
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            hired[index]->idle = true;
        }
        task(context, index);
        batch.Finish();
    }
    // A wait in place spares the caller a sleep and a wake-up (each tens of
    // microseconds on a virtual machine, more under Wine) where the last
    // band ends soon after its own; a worker later than that has lost its
    // core or started late, and is slept on: spinning longer only burns a
    // core that other decoders may want.
    const auto until = std::chrono::steady_clock::now() + kWaitInPlace;
    while (batch.unfinished.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
    }
    std::unique_lock<std::mutex> lock(batch.mutex);
    batch.done.wait(lock, [&] { return batch.finished; });
}
