// The process's worker threads, shared by every decoder that decodes a
// picture in bands, so that many decoders together never run more threads
// than the process has cores. The threads exist only while some decoder
// holds a lease: the last one to go joins them.
#ifndef MPEGVIDEO_DECODER_BANDS_WORKER_POOL_H
#define MPEGVIDEO_DECODER_BANDS_WORKER_POOL_H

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
    // that thread's cache, from batch to batch). So a batch completes even
    // when every worker is busy with other decoders' batches. Needs a Lease.
    using Task = void (*)(void* context, int index);
    static void Run(Task task, void* context, int count);

private:
    struct Batch;
    // Each worker waits on a lock of its own: waking several at once does
    // not make them queue for one.
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake;
        Batch* batch = nullptr;
        int index = 0;
        bool idle = true;  // guarded by the pool's mutex
        bool stopping = false;
        std::thread thread;
    };

    explicit WorkerPool(int workerCount);
    ~WorkerPool();
    void Work(Worker& worker);

    std::mutex mutex;  // guards the workers' idle marks
    std::vector<std::unique_ptr<Worker>> workers;
};

#endif
