// Developments of different pictures in many threads of one process at once: each gives exactly
// the rows it gives alone, whichever entry point the threads use, with row bands inside as well.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "rawdev/export/golden_cases.h"

namespace rawmill::testing {
namespace {

constexpr size_t kThreads = 8;

// Eight different pictures: every mode, both sample sizes, both byte orders, a window, and
// options that reach the grey point, the gains and the colour temperature.
std::vector<GoldenCase> eightCases() {
    std::vector<GoldenCase> chosen;
    const char* names[kThreads] = {
        "patches-ii-full-16",      "edges-mm-full-8-vivid",    "edges-mm-full-16-soft",
        "noise-mm-full-8-kelvin",  "patches-ii-small-8",       "edges-ii-thumbnail-8-vivid",
        "noise-ii-quick-16-gains", "ramp-ii-full-8-greypoint",
    };
    for (const GoldenCase& c : goldenCases()) {
        for (const char* name : names) {
            if (std::string(c.name) == name) {
                chosen.push_back(c);
            }
        }
    }
    return chosen;
}

// Odd-numbered cases go through the original export (its thread count from the environment),
// the others through rawmill_develop with two threads each.
GoldenResult developEither(const GoldenCase& c, size_t index) {
    if (index % 2 == 1) {
        return developGolden(c);
    }
    rawwriter::ContainerOptions container;
    container.order = c.order;
    CallerSource source(rawwriter::buildContainer(goldenMosaic(c), goldenProperties(c), container));
    CallerDestination destination;
    DevelopParams record = goldenRecord(c.options);
    RawmillDevelopOptions options = RAWMILL_DEVELOP_OPTIONS_INIT;
    options.mode = c.mode;
    options.pictureType = c.pictureType;
    options.threads = 2;
    GoldenResult out;
    out.result =
        rawmill_develop(source.get(), &options,
                        c.options == GoldenOptions::None ? nullptr : &record, destination.get());
    for (const std::vector<uint8_t>& row : destination.rows) {
        out.rowHashes.push_back(fnv1a(row.data(), row.size()));
    }
    return out;
}

TEST(ConcurrentDevelopmentsTest, EightThreadsGiveTheRowsEachGivesAlone) {
    TemporaryFolderGuard temporary;
    const std::vector<GoldenCase> cases = eightCases();
    ASSERT_EQ(cases.size(), kThreads) << "a chosen golden case was renamed";
    std::vector<GoldenResult> alone;
    for (size_t i = 0; i < kThreads; ++i) {
        alone.push_back(developEither(cases[i], i));
        ASSERT_EQ(alone.back().result, RESULT_OK) << cases[i].name;
        ASSERT_FALSE(alone.back().rowHashes.empty()) << cases[i].name;
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<GoldenResult> together(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();  // all begin at once, so the developments overlap
                together[i] = developEither(cases[i], i);
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (size_t i = 0; i < kThreads; ++i) {
            EXPECT_EQ(together[i].result, RESULT_OK) << cases[i].name << ", round " << round;
            EXPECT_EQ(together[i].rowHashes, alone[i].rowHashes)
                << cases[i].name << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace rawmill::testing
