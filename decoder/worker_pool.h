// The process's worker threads, shared by every decoder that decodes a
// picture in bands, so that many decoders together never run more threads
// than the process has cores. The threads exist only while some decoder
// holds a lease: the last one to go joins them.
#ifndef MPEGVIDEO_DECODER_WORKER_POOL_H
#define MPEGVIDEO_DECODER_WORKER_POOL_H

#include <condition_variable>
#include <deque>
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

    // Runs task(context, i) for every i in [0, count), on the calling thread
    // and on whichever workers are free, and returns when all are done. The
    // caller takes tasks that no worker has taken, so a batch completes even
    // when every worker is busy with other decoders' batches. Needs a Lease.
    using Task = void (*)(void* context, int index);
    static void Run(Task task, void* context, int count);

private:
    struct Batch {
        Task task;
        void* context;
        int count;
        int claimed;    // tasks taken so far
        int unfinished;
    };

    explicit WorkerPool(int workerCount);
    ~WorkerPool();
    void Work();
    // Takes the next task of the batch at the queue's head; the lock is held.
    bool Claim(Batch** batch, int* index);
    void Finish(Batch* batch);

    std::mutex mutex;
    std::condition_variable workToDo;
    std::condition_variable batchDone;
    std::deque<Batch*> queue;
    std::vector<std::thread> workers;
    bool stopping = false;
};

#endif
