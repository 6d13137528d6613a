// Decoders on many threads at once, the very first of the process included,
// give the pictures of a single-threaded run. libmpeg2's first use rewrites
// global tables without a lock, so each run needs a fresh process: the test
// starts this program again as a child, many times.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decoder/bands/worker_pool.h"
#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRuns = 24;

// The child: every thread waits at the gate, then creates its decoder at the
// same moment as the others.
int RunChild() {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    std::atomic<int> waiting{kThreads};
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            results[t] = Md5sOf(DecodeSamples(MakeConfig(176, 144, 25), Split(bytes, 1000 + 97 * t)));
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> alone = Md5sOf(DecodeSamples(MakeConfig(176, 144, 25), Split(bytes, 4096)));
    const std::vector<std::string> reference = Md5sOf(DecodeWithLibmpeg2(bytes));
    if (alone != reference || alone.size() != 24) return 3;
    for (const auto& result : results) {
        if (result != alone) return 4;
    }
    return 0;
}

// This program again, as a child with --child; its exit status.
int RunChildProcess() {
#ifdef _WIN32
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self) return -1;
    const std::string quoted = std::string("\"") + self + "\"";
    const char* arguments[] = {quoted.c_str(), "--child", nullptr};
    return static_cast<int>(_spawnv(_P_WAIT, self, arguments));
#else
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = 0;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execl(self, self, "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
#endif
}

TEST(Concurrency, DecodersCreatedAtOnceOnManyThreadsAgreeWithOneThread) {
    int failures = 0;
    for (int run = 0; run < kRuns; ++run) {
        if (RunChildProcess() != 0) ++failures;
    }
    EXPECT_EQ(failures, 0) << "of " << kRuns << " runs with " << kThreads << " threads";
}

// Decoders that decode in bands, on many threads at once, share the
// process's workers: each gives the pictures of one decoder alone, also
// while another is destroyed with its bands in the middle of the stream.
TEST(Concurrency, BandDecodersOnManyThreadsShareTheWorkers) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2_bigsize_720x576.m2v"));
    const std::vector<std::string> alone = Md5sOf(DecodeSamples(MakeConfig(720, 576, 25), Split(bytes, 4096)));
    std::vector<std::vector<std::string>> results(kThreads);
    {
        const BandSetting four{4};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const std::vector<Sample> samples = Split(bytes, 3000 + 611 * t);
                if (t % 4 == 3) {
                    MpegDecoder decoder(MakeConfig(720, 576, 25), four);
                    DecodeSamples(decoder, {samples.begin(), samples.begin() + samples.size() / 2});
                    return;
                }
                results[t] = Md5sOf(DecodeSamples(MakeConfig(720, 576, 25), samples, four));
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        if (t % 4 != 3) {
            EXPECT_EQ(results[t], alone) << "thread " << t;
        }
    }
}

// Batches that come at once, a little later or long after the last: the
// workers take them awake or asleep, and in the race between a wait awake
// that ends and a batch that comes. Every task runs once, and sees what its
// caller wrote before the batch; the caller sees what the tasks wrote.
TEST(Concurrency, WorkersTakeBatchesAwakeOrAsleep) {
    const WorkerPool::Lease lease;
    constexpr int kCallers = 2;
    constexpr int kTasks = 4;
    constexpr int kRounds = 300;
    struct Round {
        int given = 0;
        int seen[kTasks] = {};
    };
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            Round round;
            for (int r = 0; r < kRounds; ++r) {
                // 0 to 1.4 ms apart: within and beyond how long workers wait awake.
                std::this_thread::sleep_for(std::chrono::microseconds((r * 37 + c * 101) % 1400));
                round.given = r + 1;
                WorkerPool::Run([](void* context, int index) {
                    auto* round = static_cast<Round*>(context);
                    round->seen[index] = round->given;
                }, &round, kTasks);
                for (int task = 0; task < kTasks; ++task) wrong += round.seen[task] != r + 1;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return RunChild();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
