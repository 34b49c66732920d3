#include "camera_worker.h"

#include <pthread.h>
#include <signal.h>

namespace qxgp {
namespace {

// How long closing waits for a job that overran its limit before leaving it behind.
constexpr auto kJoinGrace = std::chrono::seconds(2);
// How long a job asked to give up may take to do so.
constexpr auto kCancelGrace = std::chrono::seconds(3);
// How long a job whose camera went silent may take to come back with its error; libgphoto2
// returns at once from most calls, but waits on for the events of a capture.
constexpr auto kSilenceGrace = std::chrono::milliseconds(300);

// A socket the camera closed raises SIGPIPE on the next write; here it is only an error.
void blockBrokenPipe(sigset_t& set) {
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void discardBrokenPipe(const sigset_t& set) {
    const timespec zero{0, 0};
    while (sigtimedwait(&set, nullptr, &zero) > 0) {
    }
}

}  // namespace

void CameraWorker::Waiter::report(uint32_t percent) {
    std::lock_guard lock(mutex);
    reports.push_back(percent);
    changed.notify_all();
}

void CameraWorker::Waiter::silence() {
    std::lock_guard lock(mutex);
    silent = true;
    changed.notify_all();
}

CameraWorker::CameraWorker() : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_] {
        sigset_t pipe;
        blockBrokenPipe(pipe);
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            if (shared->jobs.empty()) {
                break;  // stopping, and every queued job has run
            }
            std::function<void()> job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            job();
            discardBrokenPipe(pipe);
            lock.lock();
        }
        shared->finished = true;
        shared->wake.notify_all();
    });
}

CameraWorker::~CameraWorker() {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_all();
    if (shared_->wake.wait_for(lock, kJoinGrace, [&] { return shared_->finished; })) {
        lock.unlock();
        thread_.join();
    } else {
        lock.unlock();
        thread_.detach();  // it holds its own share of the state and ends after its job
    }
}

void CameraWorker::post(std::function<void()> job) {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    shared_->wake.notify_all();
}

bool CameraWorker::stuck() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->stuck;
}

bool CameraWorker::wait(Waiter& waiter, std::chrono::milliseconds limit,
                        const std::function<void(uint32_t)>& progress,
                        const std::function<void()>& cancel) {
    std::unique_lock lock(waiter.mutex);
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (!waiter.reports.empty()) {
            const uint32_t percent = waiter.reports.front();
            waiter.reports.pop_front();
            deadline = std::chrono::steady_clock::now() + limit;
            if (progress) {
                lock.unlock();
                progress(percent);
                lock.lock();
            }
        }
        if (waiter.done) {
            return true;
        }
        if (waiter.silent) {
            if (waiter.changed.wait_for(lock, kSilenceGrace, [&] { return waiter.done; })) {
                return true;
            }
            std::lock_guard stuck(shared_->mutex);
            shared_->stuck = true;
            return false;
        }
        if (waiter.changed.wait_until(lock, deadline) == std::cv_status::timeout &&
            waiter.reports.empty() && !waiter.done) {
            if (cancel) {
                lock.unlock();
                cancel();
                lock.lock();
                if (waiter.changed.wait_for(lock, kCancelGrace, [&] { return waiter.done; })) {
                    return true;
                }
            }
            std::lock_guard stuck(shared_->mutex);
            shared_->stuck = true;
            return false;
        }
    }
}

}  // namespace qxgp
