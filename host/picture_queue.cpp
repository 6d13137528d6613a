/*
 * Runs jobs over a ring of slots, tracked by three counters that only grow, with handedBack <=
 * started <= added. Add() fills a slot and counts it, a worker or the caller takes it up in
 * RunNext(), and HandBack() passes finished slots to done in picture order. The mutex guards the
 * counters and flags, but is released while pictures are copied and jobs run.
 */
#include "host/picture_queue.h"

#include "host/output/picture_rows.h"

PictureQueue::PictureQueue(int threads, bool inOrder, Jobs jobs)
    : jobs(std::move(jobs)), inOrder(inOrder) {
    if (inOrder && threads > 1) threads = 1;
    // One copy more than the threads: the caller fills it while they work.
    slots.resize(threads > 0 ? threads + 1 : 1);
    // vector<bool> packs its flags into shared words, so even flags of different slots are touched
    // only under the lock.
    finished.resize(slots.size());
    for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });
}

PictureQueue::~PictureQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    queued.notify_all();
    for (std::thread& worker : workers) worker.join();
}

void PictureQueue::Add(const DecodedFrame& picture) {
    if (workers.empty()) {
        Slot& slot = slots[0];
        slot.frame = picture;
        jobs.work(&slot);
        jobs.done(&slot);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    HandBack(lock);
    // With 4 threads there are 5 slots: added 5 and handedBack 0 means all are taken.
    while (added - handedBack == int64_t(slots.size())) {
        if (!inOrder && started < added) {
            RunNext(lock);
        } else {
            ended.wait(lock);
        }
        HandBack(lock);
    }
    // Free, and no thread looks at it before `added` counts it.
    Slot& slot = slots[added % slots.size()];
    lock.unlock();
    slot.frame = PackedCopy(picture, &slot.bytes);
    lock.lock();
    // Clears the flag left by the slot's previous picture; otherwise HandBack() could pass on a
    // job still running.
    finished[added % slots.size()] = false;
    ++added;
    lock.unlock();
    queued.notify_one();
}

void PictureQueue::Finish() {
    std::unique_lock<std::mutex> lock(mutex);
    // Jobs that ended before this call have no wake-up left to wait for.
    HandBack(lock);
    while (handedBack < added) {
        if (!inOrder && started < added) {
            RunNext(lock);
        } else {
            ended.wait(lock);
        }
        HandBack(lock);
    }
}

void PictureQueue::Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        queued.wait(lock, [this] { return stopping || started < added; });
        // Checked before taking a job, so that destruction drops the queued ones.
        if (stopping) return;
        RunNext(lock);
        ended.notify_one();
    }
}

void PictureQueue::RunNext(std::unique_lock<std::mutex>& lock) {
    // Taken under the lock, so no two threads get the same job; with 3 slots, picture 4 is in slot
    // 1.
    const size_t index = started++ % slots.size();
    lock.unlock();
    jobs.work(&slots[index]);
    lock.lock();
    finished[index] = true;
}

void PictureQueue::HandBack(std::unique_lock<std::mutex>& lock) {
    while (handedBack < started && finished[handedBack % slots.size()]) {
        // Finished slots are the caller's alone.
        lock.unlock();
        jobs.done(&slots[handedBack % slots.size()]);
        lock.lock();
        ++handedBack;
    }
}
