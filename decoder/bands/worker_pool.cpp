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

// Measured on quiet cores: the last band ended within 50 us of the caller's
// own on 99% of the SD benchmark's pictures on 2 bands and on 55% of the HD
// one's on 4, the rest of those within 200 us. Being woken costs the caller
// about 30 us more than a wait in place; a longer wait would burn a core on
// the pictures whose last band starts late.
constexpr std::chrono::microseconds kWaitInPlace{50};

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

WorkerPool::~WorkerPool() {
    for (auto& worker : workers) {
        {
            std::lock_guard<std::mutex> lock(worker->mutex);
            worker->stopping = true;
        }
        worker->wake.notify_one();
    }
    for (auto& worker : workers) worker->thread.join();
}

void WorkerPool::Work(Worker& worker) {
    for (;;) {
        Batch* batch = nullptr;
        int index = 0;
        {
            std::unique_lock<std::mutex> lock(worker.mutex);
            worker.wake.wait(lock, [&] { return worker.batch != nullptr || worker.stopping; });
            if (worker.batch == nullptr) return;
            batch = worker.batch;
            index = worker.index;
            worker.batch = nullptr;
        }
        batch->task(batch->context, index);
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
        if (hired[index] == nullptr) continue;
        {
            std::lock_guard<std::mutex> lock(hired[index]->mutex);
            hired[index]->batch = &batch;
            hired[index]->index = index;
        }
        hired[index]->wake.notify_one();
    }
    // Task 0, and those no worker was free for.
    task(context, 0);
    batch.Finish();
    for (int index = 1; index < count; ++index) {
        if (index < tasks && hired[index] != nullptr) continue;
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
