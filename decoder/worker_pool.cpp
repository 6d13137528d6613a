/*
 * Runs batches of indexed tasks on shared threads, with the calling thread helping. Run queues a
 * Batch that lives on its own stack, workers loop in Work, taking indices through Claim and
 * reporting through Finish, and Run returns only when unfinished reaches 0. The pool's mutex
 * guards the queue and the batch counters; a separate lease mutex guards the pool's creation and
 * deletion.
 */
#include "decoder/worker_pool.h"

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
    // One core is left for the thread that calls Run; with a single core there are no workers and
    // Run does every task itself.
    if (leases == 0) current = new WorkerPool(UsableCores() - 1);
    ++leases;
}

WorkerPool::Lease::~Lease() {
    std::lock_guard<std::mutex> lock(LeaseMutex());
    if (--leases > 0) return;
    // The destructor joins the threads with the lease mutex held, so a new lease waits until the
    // old threads are gone.
    delete current;
    current = nullptr;
}

WorkerPool::WorkerPool(int workerCount) {
    try {
        for (int i = 0; i < workerCount; ++i) workers.emplace_back(&WorkerPool::Work, this);
    } catch (...) {
        // Fewer workers (none at worst): callers run the remaining tasks.
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    workToDo.notify_all();
    for (std::thread& worker : workers) worker.join();
}

bool WorkerPool::Claim(Batch** batch, int* index) {
    while (!queue.empty()) {
        Batch* front = queue.front();
        if (front->claimed < front->count) {
            *batch = front;
            *index = front->claimed++;
            if (front->claimed == front->count) queue.pop_front();
            return true;
        }
        queue.pop_front();
    }
    return false;
}

void WorkerPool::Finish(Batch* batch) {
    std::lock_guard<std::mutex> lock(mutex);
    // Once this count is 0 and the lock is released, Run may return and its batch is gone, so
    // nothing here may touch it afterwards.
    if (--batch->unfinished == 0) batchDone.notify_all();
}

void WorkerPool::Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        Batch* batch = nullptr;
        int index = 0;
        if (Claim(&batch, &index)) {
            lock.unlock();
            batch->task(batch->context, index);
            Finish(batch);
            lock.lock();
            continue;
        }
        if (stopping) return;
        workToDo.wait(lock);
    }
}

void WorkerPool::Run(Task task, void* context, int count) {
    if (count <= 0) return;
    WorkerPool& pool = *current;
    // claimed starts at 1 because task 0 is already the caller's: with count 4, tasks 1 to 3 are
    // open to workers and all 4 must finish.
    Batch batch{task, context, count, 1, count};
    if (count > 1) {
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.queue.push_back(&batch);
        }
        if (count > 2) pool.workToDo.notify_all();
        else pool.workToDo.notify_one();
    }
    // Task 0 is the caller's; then whatever no worker has taken yet.
    int index = 0;
    for (;;) {
        task(context, index);
        std::unique_lock<std::mutex> lock(pool.mutex);
        --batch.unfinished;
        if (batch.claimed < batch.count) {
            index = batch.claimed++;
            if (batch.claimed == batch.count) {
                // Off the queue, wherever it stands.
                for (auto it = pool.queue.begin(); it != pool.queue.end(); ++it) {
                    if (*it == &batch) {
                        pool.queue.erase(it);
                        break;
                    }
                }
            }
            continue;
        }
        // Every task is taken by now, but workers may still be running some and hold pointers to
        // this batch.
        pool.batchDone.wait(lock, [&] { return batch.unfinished == 0; });
        return;
    }
}
