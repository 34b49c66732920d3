/*
 * Checks a graph of image stages that hand lines to each other through ring buffers, using small
 * integer filters whose results can be worked out by hand. A test connects the stages, primes the
 * last one at a first line and then steps it line by line; the inputs run before the stage that
 * reads them. The ring tests pin down slot arithmetic and storage, and the graph tests check
 * window sizes, call order, start-up and error codes. Stages given the same log record their calls
 * in one sequence.
 */
#include "pipeline/component.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

// Shared record of process calls, to check visiting order.
struct CallLog {
    // Process calls are stored as name:line with the newest line of the call, starts as
    // name:start.
    std::vector<std::string> entries;
};

// Test stage base: logs every process call, can be told to fail from a given line on, and
// counts the calls that computed.
class ProbeStage : public Component {
  public:
    // The fixed 4 is what sampleSize() reports. A null log turns logging off; a given one is not
    // owned and must outlive the stage.
    ProbeStage(const char* name, int32_t kernelLines, int32_t width, int32_t ports, CallLog* log)
        : Component(name, kernelLines, width, 4, ports), log_(log) {}
    // Offsets are relative to currentLine(): a prime passes the whole window, such as -2 to 2, and
    // a step just the newest line, 2 to 2. It is final, so logging, injected failures and counting
    // work alike in the derived stages, which supply computeLine.
    int32_t process(int32_t first, int32_t last) final {
        // Logging precedes the failure check, so a failing stage is still the last entry. The
        // error travel test depends on this.
        if (log_ != nullptr) {
            log_->entries.push_back(std::string(name()) + ":" +
                                    std::to_string(currentLine() + last));
        }
        if (failAtLine_ >= 0 && currentLine() + last >= failAtLine_) {
            return failCode_;
        }
        ++processCalls;
        lastFirst = first;
        lastLast = last;
        for (int32_t o = first; o <= last; ++o) {
            if (const int32_t result = computeLine(o); result != RESULT_OK) {
                return result;
            }
        }
        return RESULT_OK;
    }
    void failFrom(int32_t line, int32_t code) {
        failAtLine_ = line;
        failCode_ = code;
    }
    // The next `times` starts fail with `code`.
    void failStarts(int times, int32_t code) {
        startFailures_ = times;
        startFailCode_ = code;
    }
    int processCalls = 0;
    int startCalls = 0;
    int32_t lastFirst = 0;
    int32_t lastLast = 0;

  protected:
    virtual int32_t computeLine(int32_t offset) = 0;

    int32_t start() override {
        if (log_ != nullptr) {
            log_->entries.push_back(std::string(name()) + ":start");
        }
        if (startFailures_ > 0) {
            --startFailures_;
            return startFailCode_;
        }
        ++startCalls;
        return RESULT_OK;
    }

  private:
    int startFailures_ = 0;
    int32_t startFailCode_ = 0;
    CallLog* log_;
    int32_t failAtLine_ = -1;
    int32_t failCode_ = 0;
};

// Source: line L holds f(L) = L * L + port in every element.
class SquareSource : public ProbeStage {
  public:
    SquareSource(const char* name, int32_t width, int32_t ports = 1, CallLog* log = nullptr)
        : ProbeStage(name, 1, width, ports, log) {
        // All instances share this kind, so a search by kind has to choose between them by slot
        // order.
        setKind(100);
    }

  protected:
    int32_t computeLine(int32_t o) override {
        for (int port = 0; port < outputCount(); ++port) {
            int32_t* out = ownLine(port, o);
            if (out == nullptr) {
                return RESULT_MISSING;
            }
            // Lines before 0 occur when a window reaches above the first line: priming at 0 with
            // reach 2 also computes line -2, which holds 4.
            const int32_t line = currentLine() + o;
            for (int32_t x = 0; x < width(); ++x) {
                out[x] = line * line + port;
            }
        }
        return RESULT_OK;
    }
};

// Vertical filter over port 0 of every input: out(L) = sum over d of (d + reach + 1) * in(L + d).
// The weights differ per tap, so a ring that hands out the wrong slot shows in the result.
class WeightedColumn : public ProbeStage {
  public:
    WeightedColumn(const char* name, int32_t kernelLines, int32_t width, CallLog* log = nullptr)
        : ProbeStage(name, kernelLines, width, 1, log) {
        // The height is part of the kind, so height 3 gives 203 and a search by kind can tell
        // heights apart.
        setKind(200 + kernelLines);
    }

  protected:
    int32_t computeLine(int32_t o) override {
        // Height 3 has span 2, reach 1 and weights 1, 2, 3 from the oldest line to the newest.
        const int32_t reach = kernelSpan() / 2;
        int32_t* out = ownLine(0, o);
        if (out == nullptr) {
            return RESULT_MISSING;
        }
        // The slot still holds an older line once the ring has gone round, and the inputs below
        // are added up in place, so it must be cleared first.
        for (int32_t x = 0; x < width(); ++x) {
            out[x] = 0;
        }
        for (int slot = 0; slot < kMaxInputs && input(slot) != nullptr; ++slot) {
            for (int32_t d = -reach; d <= reach; ++d) {
                // While priming, o + d can reach past this stage's own window, and the input's
                // history has to cover it. An own window of 3 with reach 1 reads offsets -4 to 4,
                // which takes 9 lines.
                const int32_t* in = inputLine(slot, o + d, 0);
                if (in == nullptr) {
                    return RESULT_MISSING;
                }
                for (int32_t x = 0; x < width(); ++x) {
                    out[x] += (d + reach + 1) * in[x];
                }
            }
        }
        return RESULT_OK;
    }
};

// A component whose rings never get storage: stepping it must report the missing ring.
class Storageless : public SquareSource {
  public:
    using SquareSource::SquareSource;
    // Reports success with nothing allocated, so priming goes on to process and meets the null
    // lines there.
    int32_t allocateOutputs() override { return RESULT_OK; }
};

int64_t square(int64_t v) {
    return v * v;
}

// Expected value of a WeightedColumn of height `kernelLines` over a SquareSource at line L.
int64_t weightedSquares(int32_t kernelLines, int32_t line) {
    const int32_t reach = (kernelLines - 1) / 2;
    int64_t sum = 0;
    for (int32_t d = -reach; d <= reach; ++d) {
        sum += (d + reach + 1) * square(line + d);
    }
    return sum;
}

TEST(LineRingTest, LabelsPortsAndStartsWithoutStorage) {
    LineRing ring(7, 12);
    EXPECT_STREQ(ring.name(), "Component7");
    EXPECT_EQ(ring.width(), 12);
    EXPECT_EQ(ring.lines(), 0);
    EXPECT_EQ(ring.storage(), nullptr);
    EXPECT_EQ(ring.line(0), nullptr);
    EXPECT_EQ(ring.advance(), nullptr);
}

TEST(LineRingTest, AllocateRejectsEmptyRingsAndKeepsFirstStorage) {
    LineRing ring(0, 4);
    EXPECT_EQ(ring.allocate(0), RESULT_BAD_PARAMETER);
    EXPECT_EQ(ring.allocate(-3), RESULT_BAD_PARAMETER);
    EXPECT_EQ(ring.storage(), nullptr);
    ASSERT_EQ(ring.allocate(3), RESULT_OK);
    int32_t* first = ring.storage();
    // A second allocate succeeds but changes nothing: the request for 9 lines is dropped and
    // pointers into the first storage stay valid.
    EXPECT_EQ(ring.allocate(9), RESULT_OK);
    EXPECT_EQ(ring.storage(), first);
    EXPECT_EQ(ring.lines(), 3);
}

TEST(LineRingTest, ImpossibleSizeIsOutOfMemory) {
    // The element count has to be worked out in more than 32 bits: INT32_MAX squared wraps to 1
    // there, and a tiny block would pass for the full ring.
    LineRing ring(0, INT32_MAX);
    EXPECT_EQ(ring.allocate(INT32_MAX), RESULT_NO_MEMORY);
    EXPECT_EQ(ring.storage(), nullptr);
}

TEST(LineRingTest, StorageIsAlignedAndOneToEightBytesIntoItsZeroedBlock) {
    for (int32_t width : {1, 2, 3, 5, 8, 13, 640}) {
        for (int32_t lines : {1, 3, 7, 23}) {
            LineRing ring(0, width);
            ASSERT_EQ(ring.allocate(lines), RESULT_OK);
            const auto block = reinterpret_cast<uintptr_t>(ring.block());
            const auto storage = reinterpret_cast<uintptr_t>(ring.storage());
            EXPECT_EQ(storage % 8, 0u) << width << "x" << lines;
            EXPECT_GE(storage - block, 1u) << width << "x" << lines;
            EXPECT_LE(storage - block, 8u) << width << "x" << lines;
            for (int32_t i = 0; i < width * lines; ++i) {
                ASSERT_EQ(ring.storage()[i], 0);
            }
        }
    }
}

TEST(LineRingTest, StorageAddressStaysInsideBlocksOfAnyAlignment) {
    // Plain arithmetic on 24 consecutive addresses, so each remainder modulo 8 comes up three
    // times. 0x1000 is aligned but still moves on to 0x1008, a gap of 8, and 0x1007 gives the same
    // address with a gap of 1.
    for (uintptr_t block = 0x1000; block < 0x1000 + 24; ++block) {
        const uintptr_t storage = LineRing::storageAddress(block);
        EXPECT_EQ(storage % 8, 0u) << block;
        EXPECT_GE(storage - block, 1u) << block;
        EXPECT_LE(storage - block, 8u) << block;
    }
}

TEST(LineRingTest, OffsetsMapToSlotsAroundTheCentre) {
    LineRing ring(0, 2);
    ASSERT_EQ(ring.allocate(7), RESULT_OK);
    // Sets the centre to slot 3 of 7, so offset -3 is slot 0. The factor 2 below is the ring's
    // width.
    ring.resetCentre();
    for (int32_t offset = -3; offset <= 3; ++offset) {
        EXPECT_EQ(ring.line(offset), ring.storage() + (offset + 3) * 2) << offset;
    }
    // Offsets beyond half the ring are refused rather than wrapped round to a line that holds
    // something else.
    EXPECT_EQ(ring.line(-4), nullptr);
    EXPECT_EQ(ring.line(4), nullptr);

    // advance turns the oldest slot into the newest and returns it, so what offset -3 held is lost
    // once a new line is written there.
    int32_t* oldest = ring.line(-3);
    EXPECT_EQ(ring.advance(), oldest);
    EXPECT_EQ(ring.line(3), oldest);
    // Every other offset moved one slot on.
    EXPECT_EQ(ring.line(-3), ring.storage() + 1 * 2);
    EXPECT_EQ(ring.line(2), ring.storage() + 6 * 2);

    // Seven advances in all bring every offset back.
    for (int i = 0; i < 6; ++i) {
        ring.advance();
    }
    for (int32_t offset = -3; offset <= 3; ++offset) {
        EXPECT_EQ(ring.line(offset), ring.storage() + (offset + 3) * 2) << offset;
    }
}

TEST(LineRingTest, SingleLineRingHasOnlyOffsetZero) {
    LineRing ring(0, 5);
    ASSERT_EQ(ring.allocate(1), RESULT_OK);
    EXPECT_EQ(ring.line(0), ring.storage());
    EXPECT_EQ(ring.line(1), nullptr);
    EXPECT_EQ(ring.line(-1), nullptr);
    EXPECT_EQ(ring.advance(), ring.storage());
    EXPECT_EQ(ring.line(0), ring.storage());
}

TEST(ComponentTest, ConstructorSetsUpPortsAndDefaults) {
    SquareSource source("Three Ports", 10, 3);
    EXPECT_STREQ(source.name(), "Three Ports");
    EXPECT_EQ(source.outputCount(), 3);
    EXPECT_EQ(source.sampleSize(), 4);
    EXPECT_EQ(source.currentLine(), -1);
    EXPECT_EQ(source.history(), 0);
    EXPECT_FALSE(source.outputsAllocated());
    EXPECT_FALSE(source.windowPrepared());
    for (int port = 0; port < Component::kMaxPorts; ++port) {
        if (port < 3) {
            ASSERT_NE(source.output(port), nullptr);
            EXPECT_EQ(source.output(port)->name(), "Component" + std::to_string(port));
            EXPECT_EQ(source.output(port)->width(), 10);
        } else {
            EXPECT_EQ(source.output(port), nullptr);
        }
    }
    for (int slot = 0; slot < Component::kMaxInputs; ++slot) {
        EXPECT_EQ(source.input(slot), nullptr);
    }
}

TEST(ComponentTest, KernelSpanIsHeightLessOneButNotNegative) {
    struct Case {
        int32_t kernelLines;
        int32_t span;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{5, 4}, Case{7, 6}}) {
        WeightedColumn column("c", c.kernelLines, 1);
        EXPECT_EQ(column.kernelSpan(), c.span) << c.kernelLines;
    }
}

TEST(ComponentTest, LongNamesAreCutAndTerminated) {
    const std::string longName(400, 'n');
    SquareSource source(longName.c_str(), 1);
    EXPECT_EQ(std::string(source.name()), longName.substr(0, Component::kNameSize - 1));
}

TEST(ComponentTest, EleventhConnectFailsAndLeavesInputsAlone) {
    WeightedColumn sink("sink", 1, 1);
    std::vector<std::unique_ptr<SquareSource>> sources;
    for (int i = 0; i < 11; ++i) {
        sources.push_back(std::make_unique<SquareSource>("s", 1));
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(sink.connect(sources[i].get()), RESULT_OK);
    }
    // Ten slots are all there are. The refused source must not displace one that is already
    // connected.
    EXPECT_EQ(sink.connect(sources[10].get()), RESULT_BAD_MODE);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(sink.input(i), sources[i].get()) << i;
    }
    EXPECT_EQ(sink.input(10), nullptr);
}

TEST(ComponentTest, OutputLineRejectsBadPortsAndOffsets) {
    SquareSource source("s", 4, 2);
    ASSERT_EQ(source.prime(0), RESULT_OK);
    // outputLine takes the offset first and the port second, the reverse of ownLine(port, offset).
    EXPECT_NE(source.outputLine(0, 0), nullptr);
    EXPECT_NE(source.outputLine(0, 1), nullptr);
    EXPECT_EQ(source.outputLine(0, 2), nullptr);  // no ring
    EXPECT_EQ(source.outputLine(0, 10), nullptr);
    EXPECT_EQ(source.outputLine(0, -1), nullptr);
    EXPECT_EQ(source.outputLine(1, 0), nullptr);  // history 0: one line
    EXPECT_EQ(source.outputLine(-1, 0), nullptr);
}

TEST(ComponentTest, StepBeforePrimeIsRefusedAndSameLineIsFree) {
    SquareSource source("s", 2);
    EXPECT_EQ(source.step(0), RESULT_NOT_PRIMED);
    EXPECT_EQ(source.processCalls, 0);
    ASSERT_EQ(source.prime(5), RESULT_OK);
    EXPECT_EQ(source.processCalls, 1);
    // Asking for the line a stage is already at computes nothing. Shared producers rely on this
    // when a second reader asks for the same line.
    EXPECT_EQ(source.step(5), RESULT_OK);
    EXPECT_EQ(source.processCalls, 1);
    EXPECT_EQ(source.currentLine(), 5);
    EXPECT_EQ(source.prime(5), RESULT_OK);  // primed once per line, even when asked twice
    EXPECT_EQ(source.processCalls, 1);
}

TEST(ComponentTest, SharedProducerTakesTheLargestDemand) {
    // feeder -> producer -> {near (span 2), far (span 6)} -> sink
    SquareSource feeder("feeder", 3);
    WeightedColumn producer("producer", 3, 3);
    WeightedColumn nearConsumer("near", 3, 3);
    WeightedColumn farConsumer("far", 7, 3);
    WeightedColumn sink("sink", 1, 3);
    ASSERT_EQ(producer.connect(&feeder), RESULT_OK);
    ASSERT_EQ(nearConsumer.connect(&producer), RESULT_OK);
    ASSERT_EQ(farConsumer.connect(&producer), RESULT_OK);
    ASSERT_EQ(sink.connect(&nearConsumer), RESULT_OK);
    ASSERT_EQ(sink.connect(&farConsumer), RESULT_OK);

    ASSERT_EQ(sink.prime(0), RESULT_OK);
    EXPECT_EQ(sink.history(), 0);
    EXPECT_EQ(nearConsumer.history(), 0);
    EXPECT_EQ(farConsumer.history(), 0);
    // The demand is the larger of 2 and 6, not their sum, and the window spreads it evenly to both
    // sides.
    EXPECT_EQ(producer.history(), 6);
    EXPECT_EQ(producer.windowLow(), -3);
    EXPECT_EQ(producer.windowHigh(), 3);
    EXPECT_EQ(producer.output(0)->lines(), 7);
    // Spans add up along a path: 2 for the producer's own filter plus 6 kept for far makes 8, and
    // a history of 8 needs 9 slots.
    EXPECT_EQ(feeder.history(), producer.kernelSpan() + 6);
    EXPECT_EQ(feeder.output(0)->lines(), 9);
    for (const Component* c : std::initializer_list<const Component*>{
             &feeder, &producer, &nearConsumer, &farConsumer, &sink}) {
        EXPECT_TRUE(c->windowPrepared()) << c->name();
        EXPECT_TRUE(c->outputsAllocated()) << c->name();
        EXPECT_EQ(c->currentLine(), 0) << c->name();
    }
}

TEST(ComponentTest, DemandGrowsWhenALaterPathAsksForMore) {
    // The deeper consumer is connected second, so the producer's history grows after its
    // inputs were first told a smaller demand; they must be told again.
    SquareSource feeder("feeder", 1);
    WeightedColumn producer("producer", 5, 1);
    WeightedColumn shallow("shallow", 1, 1);
    WeightedColumn deep1("deep1", 7, 1);
    WeightedColumn deep2("deep2", 7, 1);
    WeightedColumn sink("sink", 1, 1);
    EXPECT_EQ(producer.connect(&feeder), RESULT_OK);
    EXPECT_EQ(shallow.connect(&producer), RESULT_OK);
    EXPECT_EQ(deep2.connect(&producer), RESULT_OK);
    EXPECT_EQ(deep1.connect(&deep2), RESULT_OK);
    EXPECT_EQ(sink.connect(&shallow), RESULT_OK);
    EXPECT_EQ(sink.connect(&deep1), RESULT_OK);
    // Through shallow alone the producer needs 0 and the feeder 4. Through deep1 and deep2 the
    // producer's demand becomes 6 + 6 = 12, and the feeder's 12 + 4 = 16.
    ASSERT_EQ(sink.prime(10), RESULT_OK);
    EXPECT_EQ(deep1.history(), 0);
    EXPECT_EQ(deep2.history(), 6);
    EXPECT_EQ(producer.history(), 12);
    EXPECT_EQ(feeder.history(), 16);
    EXPECT_EQ(feeder.output(0)->lines(), 17);
}

TEST(ComponentTest, PrimeComputesTheWholeWindowAndStepOnlyTheNewestLine) {
    SquareSource source("s", 2);
    WeightedColumn column("c", 5, 2);
    WeightedColumn sink("sink", 1, 2);
    EXPECT_EQ(column.connect(&source), RESULT_OK);
    EXPECT_EQ(sink.connect(&column), RESULT_OK);
    ASSERT_EQ(sink.prime(20), RESULT_OK);
    EXPECT_EQ(source.lastFirst, -2);
    EXPECT_EQ(source.lastLast, 2);
    ASSERT_EQ(sink.step(21), RESULT_OK);
    EXPECT_EQ(source.lastFirst, 2);
    EXPECT_EQ(source.lastLast, 2);
    EXPECT_EQ(source.processCalls, 2);
    EXPECT_EQ(source.currentLine(), 21);
}

// Drives chains of vertical filters line by line and compares every output element with the
// filter evaluated directly: catches wrong slots, stale lines and window mistakes.
TEST(ComponentTest, DrivenChainsMatchDirectEvaluation) {
    struct Case {
        int32_t kernelLines;
        int32_t firstLine;
        int32_t lines;
    };
    // Forty lines take a 3-slot ring round about 13 times. Starting at 0 brings in negative lines,
    // and starting at 100 shows that the first line need not be 0.
    for (const Case c : {Case{1, 0, 5}, Case{3, 0, 40}, Case{5, 0, 40}, Case{7, 100, 30}}) {
        SquareSource source("s", 3);
        WeightedColumn column("c", c.kernelLines, 3);
        WeightedColumn sink("sink", 1, 3);
        EXPECT_EQ(column.connect(&source), RESULT_OK);
        EXPECT_EQ(sink.connect(&column), RESULT_OK);
        for (int32_t line = c.firstLine; line < c.firstLine + c.lines; ++line) {
            const int32_t result = line == c.firstLine ? sink.prime(line) : sink.step(line);
            ASSERT_EQ(result, RESULT_OK) << line;
            const int32_t* out = sink.outputLine(0, 0);
            ASSERT_NE(out, nullptr);
            for (int32_t x = 0; x < 3; ++x) {
                // The sink has height 1 and one input, so its only weight is 1 and it passes the
                // column's value through. Values stay below 500000, so the int32_t elements do not
                // overflow.
                ASSERT_EQ(out[x], weightedSquares(c.kernelLines, line))
                    << "kernel " << c.kernelLines << " line " << line;
            }
        }
    }
}

TEST(ComponentTest, SharedComponentIsComputedOncePerLineInDepthFirstSlotOrder) {
    CallLog log;
    SquareSource source("src", 1, 1, &log);
    WeightedColumn left("left", 3, 1, &log);
    WeightedColumn right("right", 1, 1, &log);
    WeightedColumn sink("sink", 1, 1, &log);
    EXPECT_EQ(left.connect(&source), RESULT_OK);
    EXPECT_EQ(right.connect(&source), RESULT_OK);
    EXPECT_EQ(sink.connect(&left), RESULT_OK);
    EXPECT_EQ(sink.connect(&right), RESULT_OK);
    ASSERT_EQ(sink.prime(0), RESULT_OK);
    log.entries.clear();
    ASSERT_EQ(sink.step(1), RESULT_OK);
    // Newest lines: the source runs one line ahead of left's centre (window +1).
    const std::vector<std::string> expected = {"src:2", "left:1", "right:1", "sink:1"};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(source.processCalls, 2);
}

TEST(ComponentTest, EachComponentStartsOnceAfterItsInputsAndBeforeItsFirstLine) {
    CallLog log;
    SquareSource source("src", 1, 1, &log);
    WeightedColumn sink("sink", 3, 1, &log);
    EXPECT_EQ(sink.connect(&source), RESULT_OK);
    ASSERT_EQ(sink.prime(10), RESULT_OK);
    const std::vector<std::string> primed = {"src:start", "src:11", "sink:start", "sink:10"};
    EXPECT_EQ(log.entries, primed);
    ASSERT_EQ(sink.step(11), RESULT_OK);
    // A later prime, at any line, computes its window again but starts nothing.
    ASSERT_EQ(sink.prime(40), RESULT_OK);
    EXPECT_EQ(source.startCalls, 1);
    EXPECT_EQ(sink.startCalls, 1);
    EXPECT_TRUE(sink.started());
    EXPECT_EQ(sink.processCalls, 3);
}

TEST(ComponentTest, FailedStartIsThePrimesResultAndTheNextPrimeTriesAgain) {
    SquareSource source("src", 1);
    WeightedColumn sink("sink", 3, 1);
    EXPECT_EQ(sink.connect(&source), RESULT_OK);
    // The source has already started by the time the sink fails, and the retry is expected not to
    // start it again, so its count stays 1.
    sink.failStarts(1, RESULT_BAD_TUNING);
    EXPECT_EQ(sink.prime(0), RESULT_BAD_TUNING);
    EXPECT_FALSE(sink.started());
    EXPECT_EQ(sink.processCalls, 0);
    // A prime that failed in start leaves the stage unprimed, so a step cannot skip over the
    // missing start.
    EXPECT_EQ(sink.step(1), RESULT_NOT_PRIMED);
    ASSERT_EQ(sink.prime(0), RESULT_OK);
    EXPECT_TRUE(sink.started());
    EXPECT_EQ(sink.outputLine(0, 0)[0], weightedSquares(3, 0));
    EXPECT_EQ(source.startCalls, 1);
}

TEST(ComponentTest, RingWithoutStorageStopsTheStep) {
    Storageless source("bare", 2);
    WeightedColumn sink("sink", 1, 2);
    EXPECT_EQ(sink.connect(&source), RESULT_OK);
    // Priming computes through a null line, which the test stage reports as missing.
    EXPECT_EQ(sink.prime(0), RESULT_MISSING);
    EXPECT_EQ(source.step(1), RESULT_MISSING);
    EXPECT_EQ(source.currentLine(), 0);  // not moved on
}

// The first non-zero code anywhere in the graph reaches the driver unchanged, whether it
// arises while priming or while stepping, and nothing downstream of it computes that line.
TEST(ComponentTest, FirstErrorTravelsToTheDriverUnchanged) {
    struct Case {
        const char* failing;
        int32_t failLine;
        int32_t code;
    };
    const Case cases[] = {
        {"src", 1, RESULT_STOPPED},        // during prime: the source window reaches line 1
        {"src", 6, 0x400002C},             // during a step
        {"mid", 4, RESULT_BAD_PARAMETER},  // middle of the chain
        {"other", 3, -17},                 // second input of the sink
        {"sink", 2, RESULT_MISSING},       // the last component itself
    };
    for (const Case& c : cases) {
        CallLog log;
        SquareSource source("src", 2, 1, &log);
        WeightedColumn mid("mid", 3, 2, &log);
        SquareSource other("other", 2, 1, &log);
        WeightedColumn sink("sink", 1, 2, &log);
        EXPECT_EQ(mid.connect(&source), RESULT_OK);
        EXPECT_EQ(sink.connect(&mid), RESULT_OK);
        EXPECT_EQ(sink.connect(&other), RESULT_OK);
        if (std::string(c.failing) == "src") {
            source.failFrom(c.failLine, c.code);
        } else if (std::string(c.failing) == "mid") {
            mid.failFrom(c.failLine, c.code);
        } else if (std::string(c.failing) == "other") {
            other.failFrom(c.failLine, c.code);
        } else {
            sink.failFrom(c.failLine, c.code);
        }
        int32_t result = sink.prime(0);
        int32_t line = 0;
        // The limit of 10 lies past the failing lines in the table; if an error were lost, the
        // loop would end with RESULT_OK and the comparison would fail.
        while (result == RESULT_OK && line < 10) {
            result = sink.step(++line);
        }
        EXPECT_EQ(result, c.code) << c.failing;
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.back().substr(0, log.entries.back().find(':')), c.failing)
            << "something ran after the failing component";
    }
}

TEST(ComponentTest, FindInputTakesTheFirstMatchingKindInSlotOrder) {
    class Finder : public WeightedColumn {
      public:
        using WeightedColumn::WeightedColumn;
        Component* find(int32_t k) const { return findInput(k); }
    };
    Finder finder("f", 1, 1);
    SquareSource a("a", 1);
    WeightedColumn b("b", 3, 1);
    SquareSource c("c", 1);
    EXPECT_EQ(finder.connect(&a), RESULT_OK);
    EXPECT_EQ(finder.connect(&b), RESULT_OK);
    EXPECT_EQ(finder.connect(&c), RESULT_OK);
    // a and c have the same kind, and a wins because it sits in slot 0.
    EXPECT_EQ(finder.find(a.kind()), &a);
    EXPECT_EQ(finder.find(b.kind()), &b);
    EXPECT_EQ(finder.find(999), nullptr);
}

}  // namespace
}  // namespace rawmill
