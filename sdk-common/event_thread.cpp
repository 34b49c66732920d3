/*
 * Delivers events to host callbacks on one thread, which a post starts when none is running and
 * stop ends. Callbacks run without the mutex held, so they may call post themselves.
 */
#include "event_thread.h"

namespace qxsdk {

EventThread::~EventThread() {
    stop();
}

void EventThread::post(QXEventCallback callback, uint32_t code, uint32_t context, bool withCount,
                       uint32_t count) {
    if (callback == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back({callback, code, context, withCount, count});
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void EventThread::stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        if (thread_.get_id() == std::this_thread::get_id()) {
            queue_.clear();  // called from a callback: the thread cannot join itself
            return;
        }
        stopping_ = true;
        wake_.notify_all();
        thread = std::move(thread_);
    }
    // Joined outside the lock, because run needs the mutex to deliver what is still queued.
    thread.join();
}

void EventThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Empty here only when stopping, after everything queued has gone out.
        if (queue_.empty()) {
            return;
        }
        const Delivery delivery = queue_.front();
        queue_.pop_front();
        lock.unlock();
        // The callback gets a pointer to this local, valid only until it returns.
        const uint32_t count = delivery.count;
        delivery.callback(delivery.code, delivery.withCount ? &count : nullptr,
                          delivery.withCount ? sizeof(count) : 0, delivery.context);
        lock.lock();
    }
}

}  // namespace qxsdk
