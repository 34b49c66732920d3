#pragma once

#include <sys/types.h>

namespace rawmill_tool {

inline constexpr int kExitInterrupted = 130;

// SIGINT and SIGTERM set a flag that long work polls; the handler also passes the signal on to
// the workers being watched, so that a batch stops as a whole.
void catchInterrupt();

// The signal that asked to stop, 0 while none did.
int interruptSignal();

// The worker table the handler passes signals on to. A worker that finds no free slot is still
// told by the batch loop, a moment later.
void watchWorker(pid_t pid);
void forgetWorker(pid_t pid);
// In a new worker: the parent's table belongs to the parent.
void forgetAllWorkers();

}  // namespace rawmill_tool
