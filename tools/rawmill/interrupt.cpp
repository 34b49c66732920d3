/*
 * Turns SIGINT and SIGTERM into a stored signal number for polling, and relays the signal to the
 * registered worker processes. The handler and ordinary code share a fixed table of process ids,
 * where 0 marks a free slot. Its entries are lock-free atomics, so the handler can read them at
 * any moment without waiting for the code it interrupted.
 */
#include "interrupt.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace rawmill_tool {

namespace {

constexpr int kWorkerSlots = 256;

volatile std::sig_atomic_t stopSignal = 0;
std::atomic<pid_t> workers[kWorkerSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the table");

extern "C" void onInterrupt(int signal) {
    stopSignal = signal;
    for (std::atomic<pid_t>& slot : workers) {
        // A free slot must be skipped, since kill with pid 0 would signal the whole process group.
        if (const pid_t pid = slot.load(); pid > 0) {
            kill(pid, signal);
        }
    }
}

}  // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() {
    return stopSignal;
}

void watchWorker(pid_t pid) {
    for (std::atomic<pid_t>& slot : workers) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

void forgetWorker(pid_t pid) {
    for (std::atomic<pid_t>& slot : workers) {
        // Set afresh for each slot, because a failed exchange overwrites it with the value found
        // there.
        pid_t expected = pid;
        slot.compare_exchange_strong(expected, 0);
    }
}

void forgetAllWorkers() {
    for (std::atomic<pid_t>& slot : workers) {
        slot.store(0);
    }
}

}  // namespace rawmill_tool
