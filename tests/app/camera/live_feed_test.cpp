/*
 * Runs LiveFeed against a fetch function instead of a camera. The feed calls that function on its
 * own thread, decodes the JPEG bytes it gets and signals the test's thread, where FeedSignals
 * counts. ScriptedCamera answers from a list and then reports that live view is over, which ends
 * the feed, so those tests wait for the end before they read counts and frames. The last test uses
 * a fetch that never ends, to check stopping and starting.
 */
#include "camera/live_feed.h"

#include <QBuffer>
#include <QTest>

#include <deque>
#include <mutex>

using namespace sharpline;

namespace {

std::vector<uint8_t> jpegOf(QColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return {bytes.begin(), bytes.end()};
}

// A camera that hands out a script of answers, then says live view is over.
class ScriptedCamera {
  public:
    struct Answer {
        QXStatus status;
        uint32_t sequence;
        std::vector<uint8_t> bytes;
    };
    explicit ScriptedCamera(std::deque<Answer> script) : script_(std::move(script)) {}

    // An answer too big for the buffer stays at the front of the script, so a caller that grows
    // its buffer and asks again gets the same frame.
    QXStatus fetch(uint32_t after, uint32_t, std::vector<uint8_t>& bytes, QXLiveFrameInfo& info) {
        // The feed's thread calls this while the test's thread may read afters(), so both take the
        // lock.
        std::lock_guard lock(mutex_);
        afters_.push_back(after);
        if (script_.empty()) {
            return QX_ERR_NOT_IN_LIVE_VIEW;
        }
        const Answer answer = script_.front();
        // The info is filled in before the size check, so a caller told that its buffer is too
        // small can read the needed size from it.
        info.sequence = answer.sequence;
        info.size = static_cast<uint32_t>(answer.bytes.size());
        info.timeMicroseconds = 1'000'000 + answer.sequence * 40'000ull;  // 25 per second
        if (answer.status == QX_OK && answer.bytes.size() > bytes.size()) {
            return QX_ERR_BUFFER_TOO_SMALL;
        }
        script_.pop_front();
        // The buffer is not shrunk to the frame; info.size says how many of its bytes count.
        std::copy(answer.bytes.begin(), answer.bytes.end(), bytes.begin());
        return answer.status;
    }
    std::vector<uint32_t> afters() const {
        std::lock_guard lock(mutex_);
        return afters_;
    }

  private:
    mutable std::mutex mutex_;
    std::deque<Answer> script_;
    std::vector<uint32_t> afters_;
};

// Counts a feed's signals on the test's thread (queued there, as the window gets them); a spy
// would record them on the feed's own thread.
struct FeedSignals : QObject {
    // With this as the context object the lambdas run on the test's thread, so the plain counters
    // need no lock. They move only while events are processed, as the QTRY macros do.
    explicit FeedSignals(LiveFeed& feed) {
        connect(&feed, &LiveFeed::frameReady, this, [this] { ++ready; });
        connect(&feed, &LiveFeed::ended, this, [this](QXStatus status) { ended.append(status); });
    }
    int ready = 0;
    QList<QXStatus> ended;
};

}  // namespace

class LiveFeedTest : public QObject {
    Q_OBJECT
  private slots:
    void undecodableFramesAreCountedAndNeverShown();
    void aLostCameraEndsTheFeedOnce();
    void aBigFrameGrowsTheBuffer();
    void stopsAndStartsAgain();
};

void LiveFeedTest::undecodableFramesAreCountedAndNeverShown() {
    const std::vector<uint8_t> red = jpegOf(Qt::red);
    std::vector<uint8_t> broken = red;
    broken.resize(broken.size() / 3);  // cut short: no whole picture
    // Frames 1 and 5 decode, while 2, 3 and 6 do not. The answer without data must neither end the
    // feed nor count as a frame.
    ScriptedCamera camera({{QX_OK, 1, red},
                           {QX_ERR_NO_DATA, 0, {}},
                           {QX_OK, 2, broken},
                           {QX_OK, 3, {0x12, 0x34}},
                           {QX_OK, 5, jpegOf(Qt::blue)},
                           {QX_OK, 6, broken}});
    // The camera is declared before the feed and so destroyed after it, which keeps the captured
    // reference valid for as long as the feed can fetch.
    LiveFeed feed([&](uint32_t after, uint32_t wait, std::vector<uint8_t>& bytes,
                      QXLiveFrameInfo& info) { return camera.fetch(after, wait, bytes, info); });
    FeedSignals heard(feed);
    feed.start();
    QTRY_COMPARE(heard.ended.count(), 1);
    const LiveFeed::Counts counts = feed.counts();
    QCOMPARE(counts.decoded, 2u);
    QCOMPARE(counts.undecodable, 3u);
    QCOMPARE(counts.missed, 1u);             // frame 4 never came
    // One interval between two shown frames over 0.16 s gives 1 / 0.16 = 6.25.
    QCOMPARE(counts.framesPerSecond, 6.25);  // shown: frames 1 and 5, 160 ms apart
    // The newest shown frame is the last one that decoded, not the broken one after it.
    const LiveFeed::Frame frame = feed.takeFrame();
    QCOMPARE(frame.sequence, 5u);
    // JPEG is lossy, so blue is held against a threshold and not an exact 255.
    QCOMPARE(QColor(frame.image.pixel(10, 10)).blue() > 200, true);
    // Each fetch asks for frames after the last one seen, decoded or not.
    const std::vector<uint32_t> afters = camera.afters();
    QCOMPARE(afters.front(), 0u);
    QCOMPARE(afters.back(), 6u);
}

void LiveFeedTest::aLostCameraEndsTheFeedOnce() {
    ScriptedCamera camera({{QX_OK, 1, jpegOf(Qt::green)}, {QX_ERR_DEVICE_GONE, 0, {}}});
    LiveFeed feed([&](uint32_t after, uint32_t wait, std::vector<uint8_t>& bytes,
                      QXLiveFrameInfo& info) { return camera.fetch(after, wait, bytes, info); });
    FeedSignals heard(feed);
    feed.start();
    QTRY_COMPARE(heard.ended.count(), 1);
    QCOMPARE(heard.ended.front(), QX_ERR_DEVICE_GONE);
    QTRY_COMPARE(heard.ready, 1);
    QCOMPARE(feed.running(), false);
    feed.stop();
    QCOMPARE(heard.ended.count(), 1);
}

void LiveFeedTest::aBigFrameGrowsTheBuffer() {
    QImage big(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        for (int x = 0; x < big.width(); ++x) {
            // The busy pattern compresses badly, which with quality 100 makes the file large; a
            // flat colour would stay small.
            big.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, ((x ^ y) * 3) & 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPEG", 100);
    // The growing is exercised only if the frame exceeds the feed's first buffer, so the test
    // insists on more than 1,048,576 bytes.
    QVERIFY(bytes.size() > (1 << 20));
    ScriptedCamera camera({{QX_OK, 1, {bytes.begin(), bytes.end()}}});
    LiveFeed feed([&](uint32_t after, uint32_t wait, std::vector<uint8_t>& out,
                      QXLiveFrameInfo& info) { return camera.fetch(after, wait, out, info); });
    FeedSignals heard(feed);
    feed.start();
    QTRY_COMPARE(heard.ended.count(), 1);
    // A count of 1 shows that the refused first try was repeated and that the frame was not
    // counted twice.
    QCOMPARE(feed.counts().decoded, 1u);
    QCOMPARE(feed.takeFrame().image.width(), 3000);
}

void LiveFeedTest::stopsAndStartsAgain() {
    std::atomic<uint32_t> sequence{0};
    const std::vector<uint8_t> frame = jpegOf(Qt::gray);
    // Gives a new frame at each call and never fails, so only stop() can end this feed.
    LiveFeed feed([&](uint32_t, uint32_t, std::vector<uint8_t>& bytes, QXLiveFrameInfo& info) {
        info.sequence = ++sequence;
        info.size = static_cast<uint32_t>(frame.size());
        std::copy(frame.begin(), frame.end(), bytes.begin());
        return QX_OK;
    });
    FeedSignals heard(feed);
    feed.start();
    QTRY_VERIFY(heard.ready >= 1);
    QTRY_VERIFY(feed.counts().decoded >= 3);  // one notice at a time: the window takes the frame
    QCOMPARE(heard.ready, 1);
    // Taking the frame is what allows the next frameReady; until then decoding goes on without a
    // further signal.
    feed.takeFrame();
    QTRY_COMPARE(heard.ready, 2);
    feed.stop();
    QCOMPARE(feed.running(), false);
    feed.start();
    QVERIFY(feed.running());
    QTRY_VERIFY(feed.counts().decoded >= 1);
    feed.stop();
    QCOMPARE(heard.ended.count(), 0);  // stopping on request is no ending of the camera's
}

QTEST_GUILESS_MAIN(LiveFeedTest)
#include "live_feed_test.moc"
