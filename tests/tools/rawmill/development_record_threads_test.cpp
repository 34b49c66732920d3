// Pictures are described on many threads at once (batch jobs, Python threads): the XMP record
// must come out whole and the same on every one of them.

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "development_record.h"

namespace rawmill_tool_test {
namespace {

TEST(DevelopmentRecordThreads, RecordsMadeOnManyThreadsAtOnceAreAllWhole) {
    rawmill_tool::Development d;
    d.sourceName = "night.raw";
    d.width = 192;
    d.height = 128;
    const std::time_t when = 1766000000;
    const std::string alone = rawmill_tool::describeDevelopment(d, true, when).xmp;
    ASSERT_FALSE(alone.empty());

    constexpr int kThreads = 8, kEach = 40;
    std::atomic<int> failures{0}, different{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    if (rawmill_tool::describeDevelopment(d, true, when).xmp != alone) {
                        ++different;
                    }
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(different.load(), 0);
}

}  // namespace
}  // namespace rawmill_tool_test
