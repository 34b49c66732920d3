#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qxgp {

// Progress reports a job hands back to the thread that waits for it.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void report(uint32_t percent) = 0;
    // The camera stopped answering in the middle of an exchange: the job may never end.
    virtual void silence() {}
};

// One thread that makes every libgphoto2 call of one camera, in order, so no camera call ever
// blocks a caller for longer than its time limit. A job that overruns its limit is abandoned
// (its result dropped) and the worker counts as stuck; jobs capture what they use by value.
class CameraWorker {
  public:
    CameraWorker();
    // Waits a short while for a stuck job, then leaves the thread to finish on its own.
    ~CameraWorker();
    CameraWorker(const CameraWorker&) = delete;
    CameraWorker& operator=(const CameraWorker&) = delete;

    // Runs `job` on the worker and waits for its result. The limit is for silence: every progress
    // report from the job starts it again, and each report reaches `progress` on the caller's own
    // thread. None when the limit passed (or the worker was already stuck).
    // When the limit passes, `cancel` (if any) asks the job to give up; a job that then ends
    // within a short grace still delivers its result. A job that reports silence and does not
    // end within a short grace is given up at once.
    template <typename R>
    std::optional<R> call(std::function<R(ProgressSink&)> job, std::chrono::milliseconds limit,
                          const std::function<void(uint32_t)>& progress = {},
                          const std::function<void()>& cancel = {});

    // Queues `job` without waiting; it runs after the jobs before it.
    void post(std::function<void()> job);

    bool stuck() const;

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        bool finished = false;
        bool stuck = false;
    };
    struct Waiter : ProgressSink {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<uint32_t> reports;
        bool done = false;
        bool silent = false;
        void report(uint32_t percent) override;
        void silence() override;
    };
    // Waits for `waiter` with a silence limit, handing reports to `progress`; false on timeout.
    bool wait(Waiter& waiter, std::chrono::milliseconds limit,
              const std::function<void(uint32_t)>& progress, const std::function<void()>& cancel);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

template <typename R>
std::optional<R> CameraWorker::call(std::function<R(ProgressSink&)> job,
                                    std::chrono::milliseconds limit,
                                    const std::function<void(uint32_t)>& progress,
                                    const std::function<void()>& cancel) {
    if (stuck()) {
        return std::nullopt;
    }
    auto waiter = std::make_shared<Waiter>();
    auto result = std::make_shared<std::optional<R>>();
    post([waiter, result, job = std::move(job)] {
        R value = job(*waiter);
        std::lock_guard lock(waiter->mutex);
        *result = std::move(value);
        waiter->done = true;
        waiter->changed.notify_all();
    });
    if (!wait(*waiter, limit, progress, cancel)) {
        return std::nullopt;
    }
    std::lock_guard lock(waiter->mutex);
    return *result;
}

}  // namespace qxgp
