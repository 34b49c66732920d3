#pragma once

#include "qxsdk/qxsdk.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qxsdk {

// A camera library's own thread for device and release events, as the host expects them: never
// on the host's thread, never while the library holds a lock, one after another in order. Both
// camera libraries deliver through it.
class EventThread {
  public:
    EventThread() = default;
    ~EventThread();
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

    // Release event 29 carries `count` as its 32-bit data; other events carry none.
    void post(QXEventCallback callback, uint32_t code, uint32_t context, bool withCount,
              uint32_t count);
    // Delivers what is queued, then ends the thread (it starts again on the next post).
    void stop();

  private:
    struct Delivery {
        QXEventCallback callback;
        uint32_t code;
        uint32_t context;
        bool withCount;
        uint32_t count;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Delivery> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qxsdk
