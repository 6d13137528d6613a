// The process's worker threads, shared by every decoder that decodes a
// picture in bands, so that many decoders together never run more threads
// than the process has cores. The threads exist only while some decoder
// holds a lease: the last one to go joins them.
//
// A worker whose last task came within twice what waking it takes (the
// mean of the last wake-ups: tens of microseconds, more under Wine) waits
// for its next one awake, for twice that wait, instead of sleeping: so a
// wait awake costs a core at most a few wake-ups, to save the decoder one
// on its critical path. A worker that loses its core while it waits so
// (another program wants it) sleeps at once, and for a second after.
#ifndef MPEGVIDEO_DECODER_BANDS_WORKER_POOL_H
#define MPEGVIDEO_DECODER_BANDS_WORKER_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // The cores this process may run on (its CPU affinity), at least 1.
    static int UsableCores();

    // Keeps the workers running while it lives: the first lease starts
    // UsableCores() - 1 workers, the last one joins them.
    class Lease {
    public:
        Lease();
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
    };

    // Runs task(context, i) for every i in [0, count) and returns when all
    // are done: task 0 and whatever finds no idle worker on the calling
    // thread, the others each on a worker of its own, task i on worker i - 1
    // when that one is idle (a caller's task i then keeps its thread, and
    // that thread's cache, from batch to batch); the caller, its own done,
    // runs those their workers have not started. So a batch completes even
    // when every worker is busy with other decoders' batches, or has lost
    // its core. Needs a Lease.
    using Task = void (*)(void* context, int index);
    static void Run(Task task, void* context, int count);

    // What handing a task to a sleeping worker and waiting for it takes, in
    // seconds: timed on a worker asleep the first time it is asked for
    // (which needs a Lease), then a mean of the process's wake-ups; 0 until
    // a worker could be timed.
    static double HandoverSeconds();

private:
    struct Batch;
    // Each worker waits on a lock of its own: waking several at once does
    // not make them queue for one.
    struct Worker {
        enum State { kBusy, kWarm, kAsleep };
        std::mutex mutex;
        std::condition_variable wake;
        // Set by the caller that hired it, before its state is looked at;
        // the worker takes it.
        std::atomic<Batch*> batch{nullptr};
        std::atomic<int> state{kBusy};
        int index = 0;
        std::chrono::steady_clock::time_point handed;  // the batch's, set with it
        bool idle = true;  // guarded by the pool's mutex
        std::atomic<bool> stopping{false};
        std::thread thread;
    };

    explicit WorkerPool(int workerCount);
    ~WorkerPool();
    void Work(Worker& worker);
    // The worker's next batch, awake for up to `warmFor` first (`lostCore`
    // where it lost its core meanwhile); null once the pool stops.
    static Batch* Await(Worker& worker, std::chrono::steady_clock::duration warmFor, bool* lostCore);
    static void Hand(Worker& worker, Batch& batch, int index);
    // One handover to a worker asleep and idle, timed; 0 where none is.
    static double TimeWakeUp();

    std::mutex mutex;  // guards the workers' idle marks
    std::vector<std::unique_ptr<Worker>> workers;
};

#endif
