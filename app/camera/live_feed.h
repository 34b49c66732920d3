#pragma once

#include <qxsdk/qxsdk.h>

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sharpline {

// Fetches live frames on a thread of its own, decodes them there and hands the newest to the
// window's thread: the window is told a frame is ready and takes it when it gets round to it,
// so a slow window skips frames instead of falling behind. A frame that does not decode is
// counted and dropped; it is never shown in place of a newer picture.
class LiveFeed : public QObject {
    Q_OBJECT
  public:
    // One QXGetLiveViewFrame call: the newest frame after `after`, waiting at most `waitMs`,
    // into `bytes` (which it may grow); the SDK's status.
    using FetchFrame = std::function<QXStatus(uint32_t after, uint32_t waitMs,
                                              std::vector<uint8_t>& bytes, QXLiveFrameInfo& info)>;

    struct Frame {
        QImage image;
        uint32_t sequence = 0;
        uint64_t takenMicroseconds = 0;  // on the monotonic clock
    };
    struct Counts {
        uint64_t decoded = 0;
        uint64_t undecodable = 0;
        uint64_t missed = 0;  // frames the camera took that never reached the feed
        double framesPerSecond = 0;
    };

    explicit LiveFeed(FetchFrame fetch, QObject* parent = nullptr);
    ~LiveFeed() override;
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // Starts fetching (live view must already be on in the camera).
    void start();
    // Stops and waits for the thread; no signal comes after it returns.
    void stop();
    bool running() const { return running_; }

    // The newest decoded frame; taking it lets the next frameReady through.
    Frame takeFrame();
    Counts counts() const;

  signals:
    void frameReady();
    // The feed stopped by itself (the camera went away, live view ended): once, with the status.
    void ended(QXStatus status);

  private:
    void run();

    FetchFrame fetch_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> notified_{false};
    mutable std::mutex mutex_;
    Frame newest_;
    Counts counts_;
    std::deque<uint64_t> recent_;  // taken times of the frames decoded in the last second
};

}  // namespace sharpline
