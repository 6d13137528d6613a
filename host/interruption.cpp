#include "host/interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void Catch(int signal) { caught = signal; }

struct Caught {
    int signal;
    const char* name;
};

// A write to a pipe whose reader has gone gets SIGPIPE: caught, it fails
// with EPIPE, and the run ends as for any other of these.
const Caught kSignals[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
#ifndef _WIN32
    {SIGHUP, "SIGHUP"},
    {SIGPIPE, "SIGPIPE"},
    {SIGQUIT, "SIGQUIT"},
#endif
};

}  // namespace

void CatchInterruptions() {
    for (const Caught& each : kSignals) {
#ifdef _WIN32
        std::signal(each.signal, Catch);
#else
        // One ignored from the start (nohup's SIGHUP) stays ignored.
        struct sigaction was = {};
        if (sigaction(each.signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        // No SA_RESTART: a write blocked on a FIFO returns, so the run can end.
        struct sigaction action = {};
        action.sa_handler = Catch;
        sigemptyset(&action.sa_mask);
        sigaction(each.signal, &action, nullptr);
#endif
    }
}

int Interruption() { return caught; }

const char* SignalName(int signal) {
    for (const Caught& each : kSignals) {
        if (each.signal == signal) return each.name;
    }
    return "a signal";
}

void EndByInterruption() {
    const int signal = caught;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
