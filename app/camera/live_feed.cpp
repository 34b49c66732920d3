/*
 * Fetches live view frames on a thread of its own, decodes them and keeps just the newest, with
 * counts of decoded, missed and undecodable ones. start() clears the earlier results before the
 * thread runs, and stop() sets a flag and joins. The mutex guards the frame and the counts, while
 * frameReady is held back until takeFrame() has collected the last one, so a slow reader skips
 * frames instead of queueing them.
 */
#include "camera/live_feed.h"

namespace sharpline {
namespace {

// How long one fetch waits: the thread notices a stop request within this time.
constexpr uint32_t kFetchWaitMs = 100;
constexpr size_t kFirstBuffer = 1u << 20;
constexpr uint64_t kRateWindowMicroseconds = 1'000'000;

}  // namespace

LiveFeed::LiveFeed(FetchFrame fetch, QObject* parent) : QObject(parent), fetch_(std::move(fetch)) {}

LiveFeed::~LiveFeed() {
    stop();
}

void LiveFeed::start() {
    if (running_) {
        return;
    }
    stop();  // collects a thread that ended by itself
    {
        std::lock_guard lock(mutex_);
        newest_ = {};
        counts_ = {};
        recent_.clear();
    }
    stopping_ = false;
    notified_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void LiveFeed::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
}

LiveFeed::Frame LiveFeed::takeFrame() {
    std::lock_guard lock(mutex_);
    notified_ = false;
    return newest_;
}

LiveFeed::Counts LiveFeed::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void LiveFeed::run() {
    std::vector<uint8_t> bytes(kFirstBuffer);
    uint32_t last = 0;
    while (!stopping_) {
        QXLiveFrameInfo info{};
        const QXStatus status = fetch_(last, kFetchWaitMs, bytes, info);
        if (status == QX_ERR_NO_DATA) {
            continue;
        }
        // The buffer grows to the reported size and the fetch is repeated with the same last
        // sequence. If the reported size already fits, the status counts as an error and ends the
        // feed.
        if (status == QX_ERR_BUFFER_TOO_SMALL && info.size > bytes.size()) {
            bytes.resize(info.size);
            continue;
        }
        if (status != QX_OK) {
            running_ = false;
            if (!stopping_) {
                emit ended(status);
            }
            return;
        }
        // After frame 7, frame 10 means 2 missed. The first frame has nothing to compare with and
        // counts none.
        const uint64_t missed =
            last != 0 && info.sequence > last + 1 ? info.sequence - last - 1 : 0;
        last = info.sequence;
        QImage image;
        const bool decoded = info.size <= bytes.size() &&
                             image.loadFromData(bytes.data(), static_cast<int>(info.size), "JPEG");
        std::lock_guard lock(mutex_);
        counts_.missed += missed;
        if (!decoded) {
            ++counts_.undecodable;
            continue;
        }
        ++counts_.decoded;
        // Frames over the last second, so one late or early frame does not swing the figure.
        recent_.push_back(info.timeMicroseconds);
        // Two times are kept even across a long gap, so a rate remains: frames 2 seconds apart
        // give 0.5. The rate counts intervals, so 31 times spanning one second give 30.
        while (recent_.size() > 2 && recent_.back() - recent_.front() > kRateWindowMicroseconds) {
            recent_.pop_front();
        }
        if (recent_.size() >= 2 && recent_.back() > recent_.front()) {
            counts_.framesPerSecond = 1e6 * static_cast<double>(recent_.size() - 1) /
                                      static_cast<double>(recent_.back() - recent_.front());
        }
        newest_ = {std::move(image), info.sequence, info.timeMicroseconds};
        if (!notified_.exchange(true)) {
            emit frameReady();
        }
    }
}

}  // namespace sharpline
