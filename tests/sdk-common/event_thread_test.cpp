/*
 * Posts events to a qxsdk::EventThread from the tests and checks what its callback receives. The
 * callback, record, files each event in the Seen object that the fixture publishes through a
 * global pointer for the length of one test. Most checks call stop() first: it delivers the queue,
 * so the lists can then be read without taking the mutex.
 */
#include "event_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the host's callback saw, filled on the event thread.
struct Seen {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> counts;
    std::vector<std::thread::id> threads;
};
Seen* seen = nullptr;

QXStatus record(uint32_t code, const void* data, uint32_t size, uint32_t context) {
    std::lock_guard lock(seen->mutex);
    // Code and context are stored as one sum, so a single number shows that both arrived: code 27
    // with context 5 becomes 32.
    seen->codes.push_back(code + context);
    uint32_t count = 0;
    if (data != nullptr && size == sizeof(count)) {
        count = *static_cast<const uint32_t*>(data);
    }
    seen->counts.push_back(count);
    seen->threads.push_back(std::this_thread::get_id());
    seen->arrived.notify_all();
    return 0;
}

class EventThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { seen = &seen_; }
    void TearDown() override { seen = nullptr; }
    Seen seen_;
};

TEST_F(EventThreadTest, EventsFromManyThreadsArriveOnceEachInPostingOrderOffTheirThreads) {
    qxsdk::EventThread events;
    constexpr uint32_t kPerThread = 200;
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < 4; ++t) {
        // The poster number is copied because the loop goes on changing it, while events is shared
        // by reference and outlives the joined threads.
        posters.emplace_back([&events, t] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                // Counts stay below 200, so the thousands of a code name its poster: 2005 is the
                // sixth event of poster 2.
                events.post(record, t * 1000 + i, 0, true, i);
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    events.stop();  // delivers what is queued first
    ASSERT_EQ(seen_.codes.size(), 4 * kPerThread);
    // Each poster's events keep their order; none is lost or doubled.
    for (uint32_t t = 0; t < 4; ++t) {
        uint32_t next = 0;
        for (size_t k = 0; k < seen_.codes.size(); ++k) {
            if (seen_.codes[k] / 1000 == t) {
                EXPECT_EQ(seen_.codes[k], t * 1000 + next);
                EXPECT_EQ(seen_.counts[k], next);
                ++next;
            }
        }
        EXPECT_EQ(next, kPerThread);
    }
    for (const std::thread::id& thread : seen_.threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(thread, seen_.threads.front());
    }
}

TEST_F(EventThreadTest, EventWithoutCountCarriesNoDataAndNullCallbackIsIgnored) {
    qxsdk::EventThread events;
    events.post(nullptr, 27, 0, false, 0);
    events.post(record, 27, 5, false, 9);
    events.stop();
    ASSERT_EQ(seen_.codes.size(), 1u);
    EXPECT_EQ(seen_.codes[0], 32u);  // code plus the context it was posted with
    EXPECT_EQ(seen_.counts[0], 0u);
}

TEST_F(EventThreadTest, StartsAgainAfterStopAndStopFromItsOwnCallbackDoesNotHang) {
    qxsdk::EventThread events;
    events.post(record, 1, 0, false, 0);
    events.stop();
    events.post(record, 2, 0, false, 0);
    {
        std::unique_lock lock(seen_.mutex);
        // Waiting here, without a stop() to flush the queue, shows that posting alone restarted
        // the thread. The predicate also covers an event that came before the wait.
        seen_.arrived.wait(lock, [this] { return seen_.codes.size() == 2; });
    }
    // A lambda passed as a plain function pointer cannot capture, so it reaches the event thread
    // through a static.
    static qxsdk::EventThread* running = nullptr;
    running = &events;
    events.post(
        [](uint32_t, const void*, uint32_t, uint32_t) -> QXStatus {
            running->stop();  // from the event thread itself: drops the queue, no self-join
            return 0;
        },
        3, 0, false, 0);
    events.stop();
    EXPECT_EQ(seen_.codes.size(), 2u);
}

}  // namespace
