// A batch: one worker process per input. The library could develop them on threads of one
// process, but a worker of its own keeps a crash, an exhausted memory or a killed worker to its
// one file while the others go on. A stop asked of the parent reaches every worker, and the
// parent waits for them all.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "atomic_file.h"
#include "commands.h"
#include "develop_jobs.h"
#include "interrupt.h"
#include "standard_output.h"

namespace rawmill_tool {

namespace {

constexpr int kNotStarted = -1;

[[noreturn]] void runWorker(const DevelopRequest& request, const std::string& input, pid_t parent) {
    forgetAllWorkers();
    // A parent that dies without passing the stop on still stops its workers.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(kExitInterrupted);
    }
    _exit(developOne(request, input, false));
}

const char* verdictOf(int status) {
    switch (status) {
        case 0:
            return "ok";
        case kExitInterrupted:
            return "interrupted";
        case kNotStarted:
            return "not started";
        default:
            return "failed";
    }
}

}  // namespace

int developBatch(const DevelopRequest& request) {
    int jobs = request.jobs;
    if (jobs <= 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        jobs = cores > 0 ? static_cast<int>(cores) : 1;
    }
    const pid_t parent = getpid();
    std::map<pid_t, size_t> running;
    std::vector<int> status(request.inputs.size(), kNotStarted);
    size_t next = 0;
    int forwarded = 0;
    while (true) {
        while (next < request.inputs.size() && running.size() < size_t(jobs) &&
               interruptSignal() == 0) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                runWorker(request, request.inputs[next], parent);
            }
            if (pid < 0) {
                std::fprintf(stderr, "rawmill: cannot start a worker: %s\n", std::strerror(errno));
                status[next] = kExitFailure;
            } else {
                running[pid] = next;
                watchWorker(pid);
            }
            ++next;
        }
        if (running.empty()) {
            break;
        }
        // The handler tells the workers it knows of; this covers one started as the signal came.
        if (const int signal = interruptSignal(); signal != 0 && forwarded == 0) {
            forwarded = signal;
            for (const auto& [pid, index] : running) {
                kill(pid, signal);
            }
        }
        int raw = 0;
        const pid_t pid = waitpid(-1, &raw, 0);
        if (pid < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        const auto it = running.find(pid);
        if (it == running.end()) {
            continue;
        }
        forgetWorker(pid);
        const std::string& input = request.inputs[it->second];
        if (WIFEXITED(raw)) {
            status[it->second] = WEXITSTATUS(raw);
        } else {
            // Killed before it could clear up after itself.
            removeTemporaryFilesOf(pid, folderOf(outputPathFor(request, input)));
            status[it->second] = interruptSignal() != 0 ? kExitInterrupted : kExitFailure;
        }
        running.erase(it);
    }
    for (const auto& [pid, index] : running) {
        status[index] = kExitFailure;
    }

    const bool stopped = interruptSignal() != 0;
    int worst = 0;
    for (size_t i = 0; i < request.inputs.size(); ++i) {
        std::printf("%s -> %s: %s\n", request.inputs[i].c_str(),
                    outputPathFor(request, request.inputs[i]).c_str(), verdictOf(status[i]));
        if (status[i] != 0) {
            worst = kExitFailure;
        }
    }
    const bool summarised = flushStandardOutput();
    if (stopped) {
        std::fprintf(stderr, "rawmill: interrupted\n");
        return kExitInterrupted;
    }
    return summarised ? worst : kExitFailure;
}

}  // namespace rawmill_tool
