// Developments split into row bands on worker threads, and on every vector target: the same rows
// as the committed golden hashes, the caller's callbacks on the caller's thread in the single
// pass's order, and a stop that ends the workers at once.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_cases.h"
#include "rawdev/simd_targets.h"

namespace rawmill::testing {
namespace {

// Sets RAWMILL_THREADS for the life of the object.
class ThreadCount {
  public:
    explicit ThreadCount(int threads) {
        if (const char* old = std::getenv("RAWMILL_THREADS"); old != nullptr) {
            saved_ = old;
            hadOld_ = true;
        }
        setenv("RAWMILL_THREADS", std::to_string(threads).c_str(), 1);
    }
    ~ThreadCount() {
        if (hadOld_) {
            setenv("RAWMILL_THREADS", saved_.c_str(), 1);
        } else {
            unsetenv("RAWMILL_THREADS");
        }
    }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

  private:
    std::string saved_;
    bool hadOld_ = false;
};

// "result R / rows N / hash H" of a committed golden file, or "" when it is missing.
std::string goldenSummary(const GoldenCase& c) {
    std::ifstream in(std::string(SHARPLINE_TESTS_DIR) + "/rawdev/export/golden/" + c.name + ".txt");
    std::string line, result, rows, hash;
    while (std::getline(in, line)) {
        if (line.rfind("result ", 0) == 0) {
            result = line;
        } else if (line.rfind("rows ", 0) == 0) {
            rows = line;
        } else if (line.rfind("hash ", 0) == 0) {
            hash = line;
        }
    }
    return result.empty() ? "" : result + " / " + rows + " / " + hash;
}

std::string summary(const GoldenResult& r) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, hashOfRows(r.rowHashes));
    return "result " + std::to_string(r.result) + " / rows " + std::to_string(r.rowHashes.size()) +
           " / hash " + hash;
}

TEST(DevelopThreadsTest, GoldenSetIsIdenticalAtEveryThreadCountAndOnEveryTarget) {
    TemporaryFolderGuard temporary;
    const std::vector<GoldenCase> cases = goldenCases();
    auto checkAll = [&](const char* setting, bool fullOnly) {
        for (const GoldenCase& c : cases) {
            if (fullOnly && c.mode != DEVELOP_FULL) {
                continue;
            }
            const std::string expected = goldenSummary(c);
            ASSERT_FALSE(expected.empty()) << "no golden file for " << c.name;
            EXPECT_EQ(summary(developGolden(c)), expected) << c.name << " " << setting;
        }
    };
    for (const int threads : {1, 2, 4}) {
        const ThreadCount count(threads);
        checkAll(("threads " + std::to_string(threads)).c_str(), false);
    }
    // Bands and vectors together: three threads on each target, for the developments through the
    // whole graph (the sanitizer build keeps this loop short).
    const ThreadCount count(3);
    forEachSimdTarget([&] { checkAll(activeSimdTarget(), true); });
}

// Everything the caller sees, in order: rows, progress reports, and the thread of each call.
struct Observed {
    int32_t result = 0;
    std::vector<std::string> calls;
    int offThread = 0;
};

thread_local bool tCallerThread = false;
int gOffThread = 0;

Observed developObserved(int threads, int32_t stopAt) {
    const ThreadCount count(threads);
    GoldenCase c{"tall",
                 GoldenScene::Edges,
                 rawwriter::ByteOrder::Little,
                 DEVELOP_FULL,
                 OUTPUT_RGB8,
                 GoldenOptions::None,
                 192,
                 600};
    CallerSource source(rawwriter::buildContainer(goldenMosaic(c), goldenProperties(c)));
    CallerDestination destination;
    destination.stopAt = stopAt;
    Observed seen;
    tCallerThread = true;
    gOffThread = 0;
    destination.onWrite = [](CallerDestination& d) {
        gOffThread += tCallerThread ? 0 : 1;
        // Rows and reports in one sequence: a report between two rows lands between them.
        d.reports.push_back(-1 - static_cast<int32_t>(d.rows.size()));
    };
    using Progress = void (*)(void*, int32_t, int32_t*);
    static Progress forward;
    forward = destination.stream.progress;
    destination.stream.progress = [](void* context, int32_t percent, int32_t* result) {
        gOffThread += tCallerThread ? 0 : 1;
        forward(context, percent, result);
    };
    seen.result = Pixora_DevelopV27(source.get(), DEVELOP_FULL, 0, OUTPUT_RGB8, nullptr,
                                    destination.get(), nullptr, 0);
    for (size_t i = 0; i < destination.rows.size(); ++i) {
        seen.calls.push_back(
            "row " + std::to_string(fnv1a(destination.rows[i].data(), destination.rows[i].size())));
    }
    for (int32_t r : destination.reports) {
        seen.calls.push_back(r < 0 ? "write " + std::to_string(-1 - r)
                                   : "progress " + std::to_string(r));
    }
    seen.calls.push_back("opens " + std::to_string(destination.opens) + " closes " +
                         std::to_string(destination.closes));
    seen.offThread = gOffThread;
    return seen;
}

TEST(DevelopThreadsTest, CallbacksComeFromTheCallersThreadInTheSinglePassOrder) {
    TemporaryFolderGuard temporary;
    const Observed single = developObserved(1, -1);
    ASSERT_EQ(single.result, RESULT_OK);
    for (const int threads : {2, 3, 4}) {
        const Observed banded = developObserved(threads, -1);
        EXPECT_EQ(banded.result, RESULT_OK) << threads << " threads";
        EXPECT_EQ(banded.calls, single.calls) << threads << " threads";
        EXPECT_EQ(banded.offThread, 0) << threads << " threads";
    }
    EXPECT_TRUE(temporary.leftovers().empty());
}

TEST(DevelopThreadsTest, AStopRequestEndsTheBandsWhereTheSinglePassStops) {
    TemporaryFolderGuard temporary;
    // Stops at the first report, one in the middle and the last before the end.
    std::vector<int32_t> reported;
    for (const std::string& call : developObserved(1, -1).calls) {
        if (call.rfind("progress ", 0) == 0) {
            reported.push_back(std::stoi(call.substr(9)));
        }
    }
    ASSERT_GE(reported.size(), 4u);
    for (const int32_t stopAt :
         {reported[0], reported[reported.size() / 2], reported[reported.size() - 2]}) {
        const Observed single = developObserved(1, stopAt);
        ASSERT_EQ(single.result, 0x5151) << "stop at " << stopAt;
        for (const int threads : {2, 4}) {
            const Observed banded = developObserved(threads, stopAt);
            EXPECT_EQ(banded.result, 0x5151) << threads << " threads, stop at " << stopAt;
            EXPECT_EQ(banded.calls, single.calls) << threads << " threads, stop at " << stopAt;
            EXPECT_EQ(banded.offThread, 0);
        }
    }
    EXPECT_TRUE(temporary.leftovers().empty());
}

// What a call leaves the caller: its result, the destination's calls and rows, the record.
struct Outcome {
    int32_t result = 0;
    int opens = 0;
    int closes = 0;
    uint64_t rows = 0;
    std::vector<uint8_t> record;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "result " << o.result << ", opens " << o.opens << ", closes " << o.closes
               << ", rows hash " << o.rows;
}

int32_t askToStop(int32_t) {
    return 0x40000;
}

// Decoding overlaps the bands from two threads on: its failures, a stop asked right after it and
// the white-balance block written back into the record must come out as the single pass has them.
TEST(DevelopThreadsTest, DecodeFailuresStopsAndTheWrittenBackRecordMatchTheSinglePass) {
    TemporaryFolderGuard temporary;
    struct Case {
        const char* name;
        GoldenOptions options;
        size_t cutBytes;  // taken off the end of the container
        StatusQuery status;
    };
    const Case cases[] = {
        {"temperature record, gains corrected after deriving", GoldenOptions::Kelvin, 0, nullptr},
        {"given gains", GoldenOptions::Gains, 0, nullptr},
        {"coded data cut short", GoldenOptions::Vivid, 6000, nullptr},
        {"stop asked once decoded", GoldenOptions::None, 0, askToStop},
    };
    for (const Case& k : cases) {
        const GoldenCase c{"tall",
                           GoldenScene::Noise,
                           rawwriter::ByteOrder::Little,
                           DEVELOP_FULL,
                           OUTPUT_RGB8,
                           k.options,
                           192,
                           600};
        std::vector<uint8_t> container =
            rawwriter::buildContainer(goldenMosaic(c), goldenProperties(c));
        ASSERT_GT(container.size(), k.cutBytes);
        container.resize(container.size() - k.cutBytes);
        auto develop = [&](int threads) {
            const ThreadCount count(threads);
            CallerSource source(container);
            CallerDestination destination;
            DevelopParams record = goldenRecord(k.options);
            Outcome o;
            o.result = Pixora_DevelopV27(source.get(), DEVELOP_FULL, 0, OUTPUT_RGB8, &record,
                                         destination.get(), k.status, 0);
            o.opens = destination.opens;
            o.closes = destination.closes;
            for (const std::vector<uint8_t>& row : destination.rows) {
                o.rows = fnv1a(row.data(), row.size(), o.rows);
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            o.record.assign(bytes, bytes + sizeof record);
            return o;
        };
        const Outcome single = develop(1);
        for (const int threads : {2, 4}) {
            EXPECT_EQ(develop(threads), single) << k.name << ", " << threads << " threads";
        }
        if (k.cutBytes != 0 || k.status != nullptr) {
            EXPECT_NE(single.result, RESULT_OK) << k.name;
            EXPECT_EQ(single.opens, 0) << k.name;
        }
    }
    EXPECT_TRUE(temporary.leftovers().empty());
}

}  // namespace
}  // namespace rawmill::testing
