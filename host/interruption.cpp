#include "host/interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void Catch(int signal) { caught = signal; }

}  // namespace

void CatchInterruptions() {
#ifdef _WIN32
    std::signal(SIGINT, Catch);
    std::signal(SIGTERM, Catch);
#else
    // No SA_RESTART: a write blocked on a FIFO returns, so the run can end.
    struct sigaction action = {};
    action.sa_handler = Catch;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int Interruption() { return caught; }

void EndByInterruption() {
    const int signal = caught;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
