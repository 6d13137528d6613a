// Per-picture work on threads beside the caller's, so that the caller
// goes back to decoding. A returned picture's planes last only until the
// next GetFrame, so the work runs on a copy of its visible rows, made by
// the caller (at HD a copy costs less than a tenth of an MD5 of the same
// bytes). The copies are few and reused: when all are taken, the caller
// waits for the oldest, or does a queued job itself where any thread may.
// Results come back to the caller in the order the pictures came.
#ifndef MPEGVIDEO_HOST_PICTURE_QUEUE_H
#define MPEGVIDEO_HOST_PICTURE_QUEUE_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <mpegvideo/records.h>

class PictureQueue {
public:
    // One picture's copy and what its job made of it.
    struct Slot {
        DecodedFrame frame;  // the picture's record, its planes in bytes
        std::vector<uint8_t> bytes;
        std::string text;
    };
    struct Jobs {
        // On any thread, one slot at a time.
        std::function<void(Slot* slot)> work;
        // On the caller's thread, slot by slot in the pictures' order.
        std::function<void(Slot* slot)> done;
    };

    // threads 0: every job runs on the caller when its picture is added,
    // on the picture's own planes. inOrder: the jobs must run one after
    // another in the pictures' order (one thread, the caller waiting for
    // it when the copies are all taken).
    PictureQueue(int threads, bool inOrder, Jobs jobs);
    // Drops what is still queued, once the jobs running have ended.
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    void Add(const DecodedFrame& picture);
    // Returns once every picture added is done.
    void Finish();

private:
    void Work();
    // With the lock held: runs the next queued job, unlocking meanwhile.
    void RunNext(std::unique_lock<std::mutex>& lock);
    // Hands back the finished slots at the head, in order.
    void HandBack(std::unique_lock<std::mutex>& lock);

    Jobs jobs;
    bool inOrder;
    std::vector<Slot> slots;  // slot of picture n: slots[n % size]
    std::vector<bool> finished;
    int64_t added = 0;      // pictures added
    int64_t started = 0;    // jobs taken up
    int64_t handedBack = 0;  // slots handed back
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable queued;  // workers wait for a job
    std::condition_variable ended;   // the caller waits for one
    std::vector<std::thread> workers;
};

#endif
