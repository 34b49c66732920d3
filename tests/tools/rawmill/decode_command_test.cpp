/*
 * Runs the tool's decode command on containers built by the test and checks the exit status, the
 * error text and what is left on disk. Expected sample values are not stored: they are computed
 * from the same mosaic and properties that went into the container, so writer and tool must agree
 * on both. Each test has its own scratch folder, and the PGM that comes out is parsed strictly
 * before its samples are compared. Status 1 means that a file could not be read, decoded or
 * written, status 2 that the command line was wrong.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"
#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

using rawwriter::Mosaic;

struct Pgm {
    bool valid = false;
    int width = 0, height = 0, maxval = 0;
    std::vector<uint16_t> samples;
};

Pgm readPgm(const std::string& path) {
    Pgm pgm;
    const std::string text = readText(path);
    int consumed = 0;
    // %n stores the number of characters read but does not count as a conversion, so a complete
    // header gives 3, not 4.
    if (std::sscanf(text.c_str(), "P5 %d %d %d%n", &pgm.width, &pgm.height, &pgm.maxval,
                    &consumed) != 3) {
        return pgm;
    }
    const size_t start = static_cast<size_t>(consumed) + 1;  // one whitespace byte after maxval
    const size_t count = size_t(pgm.width) * pgm.height;
    // The length must match exactly, so missing and surplus bytes both leave valid false. A 70 x
    // 20 picture needs 2800 bytes after the header and its separator.
    if (text.size() != start + 2 * count) {
        return pgm;
    }
    pgm.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Samples are stored high byte first. The uint8_t casts keep a negative char from
        // spreading its sign over the other byte.
        pgm.samples[i] = static_cast<uint16_t>(static_cast<uint8_t>(text[start + 2 * i]) << 8 |
                                               static_cast<uint8_t>(text[start + 2 * i + 1]));
    }
    pgm.valid = true;
    return pgm;
}

// A 70 x 20 sensor (not a multiple of 64 samples per line) with a window inset by 3 columns
// and 2 lines on every side.
struct Sample {
    Mosaic mosaic = rawwriter::seededNoise(70, 20, 99, {0, 4095});
    rawmill::PictureProperties properties = [] {
        rawmill::PictureProperties p = rawwriter::defaultProperties(70, 20);
        rawwriter::setOutputWindow(p, 3, 2, 64, 16);
        // Four different levels make a mix-up of rows and columns in the 2 x 2 pattern show up as
        // wrong values.
        p.whiteBalance[rawmill::PictureProperties::kBlackLevelWord + 0] = 100;
        p.whiteBalance[rawmill::PictureProperties::kBlackLevelWord + 1] = 200;
        p.whiteBalance[rawmill::PictureProperties::kBlackLevelWord + 2] = 300;
        p.whiteBalance[rawmill::PictureProperties::kBlackLevelWord + 3] = 400;
        return p;
    }();
};

// Computes the expected value from the level at this position's place in the 2 x 2 pattern,
// clamped at zero instead of wrapping. At (65, 5) the index is 2 * 1 + 1 = 3, which the sample
// sets to 400: a value of 1000 gives 600 and one of 350 gives 0.
uint16_t blackSubtracted(const Sample& s, int x, int y) {
    const uint16_t v = s.mosaic.at(x, y);
    const uint16_t level = s.properties.blackLevel(2 * (y & 1) + (x & 1));
    return v > level ? static_cast<uint16_t>(v - level) : 0;
}

TEST(DecodeCommandTest, WritesEachStageAsA16BitPgm) {
    ScratchFolder scratch;
    const Sample s;
    for (rawwriter::ByteOrder order : {rawwriter::ByteOrder::Little, rawwriter::ByteOrder::Big}) {
        rawwriter::ContainerOptions options;
        options.order = order;
        // Each byte order is paired with a different table set, so two passes cover two of each.
        options.encode.tableSet = order == rawwriter::ByteOrder::Big ? 2 : 1;
        options.nestedTags = {rawmill::kTagGeometry, rawmill::kTagWhiteBalance};
        const std::string in = scratch.file("in.raw");
        ASSERT_TRUE(
            rawwriter::writeFile(in, rawwriter::buildContainer(s.mosaic, s.properties, options)));
        // Only whole groups of 64 samples are decoded: 1400 / 64 = 21 groups, or 1344 samples.
        // That is 19 full lines and 14 samples of the last one; the other 56 are expected to be
        // zero.
        const size_t decoded = size_t(70) * 20 / 64 * 64;

        const std::string out = scratch.file("decoded.pgm");
        ASSERT_EQ(runTool(scratch, {"decode", in, out, "--stage", "decoded"}).status, 0);
        Pgm pgm = readPgm(out);
        ASSERT_TRUE(pgm.valid);
        EXPECT_EQ(pgm.width, 70);
        EXPECT_EQ(pgm.height, 20);
        EXPECT_EQ(pgm.maxval, 65535);
        for (size_t i = 0; i < pgm.samples.size(); ++i) {
            ASSERT_EQ(pgm.samples[i], i < decoded ? s.mosaic.samples[i] : 0) << i;
        }

        ASSERT_EQ(runTool(scratch, {"decode", "--stage", "black", in, out}).status, 0);
        pgm = readPgm(out);
        ASSERT_TRUE(pgm.valid);
        for (int y = 0; y < 19; ++y) {  // the last line holds undecoded samples
            for (int x = 0; x < 70; ++x) {
                ASSERT_EQ(pgm.samples[size_t(y) * 70 + x], blackSubtracted(s, x, y))
                    << x << "," << y;
            }
        }

        // Border samples are mirrored about an edge line: column x on the left takes column 2 * 3
        // - x, line y at the top takes 2 * 2 - y, and column x on the right takes 2 * 67 - x. So 0
        // takes 6, 0 takes 4 and 69 takes 65. The distance is always even, which keeps a sample on
        // the same place in the 2 x 2 pattern.
        ASSERT_EQ(runTool(scratch, {"decode", in, out}).status, 0);  // borders by default
        pgm = readPgm(out);
        ASSERT_TRUE(pgm.valid);
        // Left border about column 3, top border about line 2, right border about column 67.
        EXPECT_EQ(pgm.samples[5 * 70 + 0], blackSubtracted(s, 6, 5));
        EXPECT_EQ(pgm.samples[0 * 70 + 10], blackSubtracted(s, 10, 4));
        EXPECT_EQ(pgm.samples[5 * 70 + 69], blackSubtracted(s, 65, 5));
        // The window covers columns 3 to 66, so 67 is the first one outside it; as the mirror axis
        // it keeps its own value.
        EXPECT_EQ(pgm.samples[5 * 70 + 67], blackSubtracted(s, 67, 5));
    }
}

TEST(DecodeCommandTest, FailuresPrintTheResultNameAndCode) {
    ScratchFolder scratch;
    const std::string in = scratch.file("bad.raw");
    const std::string out = scratch.file("out.pgm");
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    };
    std::vector<uint8_t> noProperties = rawwriter::buildContainer(
        rawwriter::flatField(64, 4, 10), rawwriter::defaultProperties(64, 4));
    noProperties[0] = 'X';  // byte-order mark
    const rawmill::PictureProperties p = rawwriter::defaultProperties(64, 4);
    rawwriter::ContainerOptions farStart;
    farStart.startValue1 = 70000;
    farStart.gapLength = 0;
    rawmill::PictureProperties empty = p;
    empty.geometry.word[rawmill::PictureGeometry::kSensorWidth] = 0;
    empty.geometry.word[rawmill::PictureGeometry::kSensorHeight] = 0;
    // 32768 * 32770 samples of two bytes are 2,147,614,720 bytes, 131,072 more than 2 GiB.
    rawmill::PictureProperties huge = rawwriter::defaultProperties(32768, 32770);
    // The expected message is the complete error output, including its newline. The 20000 x 20000
    // case needs 800 MB for its plane, which stays below the 2 GiB limit, so it fails on the data
    // and not on the declared size.
    const Case cases[] = {
        {"bad byte-order mark", noProperties, "malformed container (0x400002C)\n"},
        {"a 0 x 0 sensor", rawwriter::buildContainer(rawwriter::flatField(64, 4, 10), empty),
         "malformed container (0x400002C)\n"},
        {"a plane over 2 GiB", rawwriter::buildContainer(rawwriter::flatField(64, 4, 10), huge),
         "malformed container (0x400002C)\n"},
        {"far more samples declared than the file holds",
         rawwriter::buildContainer(rawwriter::flatField(64, 4, 10),
                                   rawwriter::defaultProperties(20000, 20000)),
         "undecodable data (0x2)\n"},
        {"start beyond the data",
         rawwriter::buildContainer(rawwriter::flatField(64, 4, 10), p, farStart),
         "undecodable data (0x2)\n"},
        {"too short", std::vector<uint8_t>(20, 'I'), "malformed container (0x400002C)\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(rawwriter::writeFile(in, c.file));
        const ToolRun run = runTool(scratch, {"decode", in, out});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.message) << c.name;
        // The output path is shared by all cases, so a file left by one would also fail those
        // after it.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}

TEST(DecodeCommandTest, BadUsageAndMissingFilesAreReported) {
    ScratchFolder scratch;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The usage cases name an a.raw that the test never creates, yet expect 2 and not 1: the
    // command line has to be judged before the input is opened.
    const Case cases[] = {
        {{"decode"}, 2},
        {{"decode", "a.raw"}, 2},
        {{"decode", "a.raw", "b.pgm", "--stage"}, 2},
        {{"decode", "a.raw", "b.pgm", "--stage", "sharpened"}, 2},
        {{"decode", "a.raw", "b.pgm", "--colour"}, 2},
        {{"frobnicate"}, 2},
        {{}, 2},
        {{"decode", scratch.file("missing.raw"), scratch.file("b.pgm")}, 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(scratch, c.args);
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        EXPECT_EQ(run.status, c.status) << joined;
        EXPECT_FALSE(run.err.empty()) << joined;
    }
    EXPECT_EQ(runTool(scratch, {"--help"}).status, 0);
}

TEST(DecodeCommandTest, UnwritableOutputIsReported) {
    ScratchFolder scratch;
    const std::string in = scratch.file("in.raw");
    ASSERT_TRUE(
        rawwriter::writeFile(in, rawwriter::buildContainer(rawwriter::flatField(64, 2, 10),
                                                           rawwriter::defaultProperties(64, 2))));
    const ToolRun run = runTool(scratch, {"decode", in, scratch.file("no/such/folder/out.pgm")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

TEST(DecodeCommandTest, AFullDiskKeepsThePreviousFile) {
    ScratchFolder scratch;
    const std::string in = scratch.file("in.raw");
    const Sample sample;
    ASSERT_TRUE(
        rawwriter::writeFile(in, rawwriter::buildContainer(sample.mosaic, sample.properties)));
    const std::string out = scratch.file("d.pgm");
    writeText(out, "the previous plane");
    // 70 x 20 samples of two bytes do not fit in 1 KiB.
    const ToolRun run = runToolLimited(scratch, {"decode", in, out}, {{RLIMIT_FSIZE, 1024}});
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which kills a process by default. An ordinary exit
    // with 1 and the "File too large" text need that signal ignored or handled, so that the write
    // itself fails.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write " + out + ": File too large"), std::string::npos)
        << run.err;
    EXPECT_EQ(readText(out), "the previous plane");
    // The exact list also rules out a partly written temporary file beside the old picture.
    EXPECT_EQ(namesIn(scratch.file("")), (std::vector<std::string>{"d.pgm", "in.raw"}));
}

}  // namespace
}  // namespace rawmill_tool_test
