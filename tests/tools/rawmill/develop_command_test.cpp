// `rawmill develop`, `info` and `sample` driven as people and scripts drive them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "picture_files.h"
#include "rawmill/rawmill.h"
#include "support/memory_streams.h"
#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

constexpr uint32_t kWidth = 192, kHeight = 128;

// Gives each test a fresh scratch folder holding one generated 192 x 128 container. A fatal
// failure in SetUp keeps the test body from running, so the tests can rely on the container being
// there.
class DevelopCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        raw = scratch.file("scene.raw");
        const ToolRun made =
            runTool(scratch, {"sample", raw, "--scene", "patches", "--size",
                              std::to_string(kWidth) + "x" + std::to_string(kHeight)});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // Names in the scratch folder other than the tool's captured output.
    std::vector<std::string> folderNames() const {
        // Directory iteration has no defined order, so the names are sorted; lists taken before
        // and after a run can then be compared directly.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(scratch.file(""))) {
            const std::string n = e.path().filename().string();
            if (n != "stdout.txt" && n != "stderr.txt") {
                names.push_back(n);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchFolder scratch;
    std::string raw;
};

// The headerless bin output serves as the reference: each picture format is developed with the
// same mode and bit depth, read back, and must hold the same samples.
TEST_F(DevelopCommandTest, EveryFormatReadsBackAsTheDeliveredRows) {
    struct Case {
        const char* mode;
        int bits;
        uint32_t width;  // pixels per delivered row
    };
    // The small modes deliver 8-bit rows whatever is asked: 192 / 6 = 32 columns; the thumbnail
    // frame is 160 wide.
    const Case cases[] = {{"full", 8, kWidth},
                          {"full", 16, kWidth},
                          {"quick", 16, kWidth},
                          {"small", 16, 32},
                          {"thumbnail", 8, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.bits);
        const std::string bits = std::to_string(c.bits);
        const std::string bin = scratch.file("rows.bin");
        ToolRun run =
            runTool(scratch, {"develop", raw, "-o", bin, "--mode", c.mode, "--bits", bits, "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Only full and quick follow the requested depth. A small picture asked for at 16 bits
        // therefore has its rows parsed as 8-bit ones.
        const int deliveredBits =
            std::string(c.mode) == "full" || std::string(c.mode) == "quick" ? c.bits : 8;
        // The bin file carries no dimensions, so the width and depth must be supplied here, and a
        // wrong one would misread the rows. The height comes from the parsed result, and zero is
        // refused so that empty pictures cannot count as equal.
        const Picture rows = fromRows(readText(bin), c.width, deliveredBits);
        ASSERT_GT(rows.height, 0u);
        for (const char* format : {"png", "tiff", "ppm"}) {
            SCOPED_TRACE(format);
            const std::string out = scratch.file(std::string("picture.") + format);
            run = runTool(scratch, {"develop", raw, "-o", out, "--mode", c.mode, "--bits", bits});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string f = format;
            const Picture read = f == "png"    ? readPng(out)
                                 : f == "tiff" ? readTiff(out)
                                               : readPpm(out);
            EXPECT_EQ(read.width, rows.width);
            EXPECT_EQ(read.height, rows.height);
            EXPECT_EQ(read.bits, rows.bits);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole sample arrays.
            EXPECT_TRUE(read.samples == rows.samples);
        }
    }
}

// Develops the same container twice, once through the tool and once by calling the library
// directly, and compares the bytes. The parameters set by hand below must stay equivalent to the
// tool's options above, or the two results differ for reasons unrelated to the output path.
TEST_F(DevelopCommandTest, BinHoldsExactlyWhatTheExportDelivers) {
    const std::string bin = scratch.file("rows.bin");
    const ToolRun run =
        runTool(scratch, {"develop", raw, "-o", bin, "--bits", "16", "--tone", "1", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;

    // The same development in this process, with the rows kept in memory.
    const std::string container = readText(raw);
    std::string out;
    // The span only refers to the container's bytes, so that string has to stay alive and
    // unchanged until the development is finished.
    rawmill::testing::MemorySource source(
        std::span(reinterpret_cast<const uint8_t*>(container.data()), container.size()));
    // Rows are appended in the order they are delivered; the callback returns 0 for each of them.
    rawmill::testing::SinkDestination destination([&out](const uint8_t* row, uint32_t bytes) {
        out.append(reinterpret_cast<const char*>(row), bytes);
        return int32_t{0};
    });
    DevelopParams params{};
    // Tone is the one option given to the tool, so it is the one level set here; the others are
    // AS_SHOT explicitly, since the zeros from the initialiser would be levels of their own.
    params.optionsValid = 1;
    params.toneLevel = 1;
    params.colourLevel = params.sharpnessLevel = params.hueLevel = params.colourSpaceSelect =
        AS_SHOT;
    params.whiteBalanceMode = AS_SHOT;
    ASSERT_EQ(Pixora_DevelopV27(source.get(), DEVELOP_FULL, 0, OUTPUT_RGB16, &params,
                                destination.get(), nullptr, 0),
              RESULT_OK);
    // Three channels of two bytes make 6 bytes a pixel: 6 * 192 * 128 = 147,456. The fixed size
    // also keeps two empty outputs from passing the comparison below.
    EXPECT_EQ(out.size(), size_t{6} * kWidth * kHeight);
    EXPECT_TRUE(readText(bin) == out);
}

// Reads a little-endian 16-bit field. The uint8_t casts stop a byte such as 0xFB from being
// sign-extended where char is signed. There is no bounds check, so callers must check the record's
// size first.
uint16_t word(const std::string& record, size_t offset) {
    return uint16_t(uint8_t(record[offset]) | uint8_t(record[offset + 1]) << 8);
}
// Copies the bytes because a field need not be aligned: offset 98 is not a multiple of 4. The
// value is taken in the host's byte order.
int32_t dword(const std::string& record, size_t offset) {
    int32_t v;
    std::memcpy(&v, record.data() + offset, 4);
    return v;
}

// Runs the tool with various options, has it dump the parameter record, and checks fields by byte
// offset. The offsets pin the record's binary layout, so moving a field breaks this test even if
// the options still work.
TEST_F(DevelopCommandTest, OptionsReachTheRecord) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::pair<size_t, uint16_t>> words;
        std::vector<std::pair<size_t, int32_t>> dwords;
    };
    // Negative levels appear in two's complement: an exposure of -5 is 0xFFFB and a colour of -2
    // is 0xFFFE. White balance shares the word at 46: kelvin:5000 gives 9 there and 5000 at 98,
    // preset:4 gives 4, and both gains and grey give 0xFFFF, with 1 at 58 and the four gains at 64
    // to 76.
    const Case cases[] = {
        {{"--tone", "1", "--sharpness", "off", "--median", "off", "--exposure", "-5",
          "--processing", "standard", "--white-balance", "kelvin:5000"},
         {{2, 1},
          {6, 1},
          {8, 1},
          {10, AS_SHOT},
          {12, 3},
          {14, AS_SHOT},
          {18, 0xFFFF},
          {20, 0xFFFB},
          {46, 9}},
         {{98, 5000}}},
        {{"--colour", "-2", "--hue", "2", "--colour-space", "1", "--white-balance", "preset:4"},
         {{2, 1}, {8, AS_SHOT}, {10, 0xFFFE}, {14, 2}, {16, 1}, {46, 4}},
         {}},
        // Gains given: kept as given and marked valid.
        {{"--white-balance", "gains:1500,1024,1024,1800"},
         {{2, 1}, {46, 0xFFFF}, {58, 1}},
         {{64, 1500}, {68, 1024}, {72, 1024}, {76, 1800}}},
        // A neutral patch measured at the grey point gives equal gains.
        {{"--white-balance", "grey:4,4"},
         {{46, 0xFFFF}, {58, 1}},
         {{64, 832}, {68, 832}, {72, 832}, {76, 832}}},
        // No options: the library's defaults land in the record.
        {{}, {{2, 0}, {8, AS_SHOT}, {12, AS_SHOT}, {46, AS_SHOT}}, {}},
    };
    // The grey case expects four equal gains, which needs a neutral patch at the measured point;
    // the flat scene provides one, unlike the fixture's patches.
    const std::string flat = scratch.file("flat.raw");
    ASSERT_EQ(runTool(scratch, {"sample", flat, "--scene", "flat", "--size", "96x96"}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const std::string dump = scratch.file("record.bin");
        std::vector<std::string> args = {
            "develop", flat, "-o", scratch.file("o.png"), "--mode", "small", "--dump-params", dump};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(scratch, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string record = readText(dump);
        // This has to be a fatal check, because the field readers below index the string without
        // looking at its length.
        ASSERT_EQ(record.size(), 290u);
        for (auto [offset, value] : c.words) {
            EXPECT_EQ(word(record, offset), value) << "byte " << offset;
        }
        for (auto [offset, value] : c.dwords) {
            EXPECT_EQ(dword(record, offset), value) << "byte " << offset;
        }
    }
}

// Passes a tone option and a record file that disagree: the dump must show the record's 2, not the
// 0xFFFF that --tone -1 would give. A record one byte short must then be refused, with its length
// named in the message and no picture written.
TEST_F(DevelopCommandTest, ARecordFileOverridesTheOptions) {
    std::string record(290, '\0');
    // Fields are little-endian, so for a small positive value the low byte is enough; the high
    // byte is already zero.
    record[2] = 1;  // optionsValid
    record[8] = 2;  // toneLevel 2
    for (size_t offset : {10, 12, 14, 16, 46}) {
        // Low byte first, this stores 0xFFF6, which is -10 as a signed 16-bit number.
        record[offset] = char(0xF6);
        record[offset + 1] = char(0xFF);
    }
    const std::string params = scratch.file("params.bin");
    {
        // The inner scope closes the stream, so the data is in the file before the tool opens it.
        std::ofstream out(params, std::ios::binary);
        out << record;
    }
    const std::string dump = scratch.file("after.bin");
    ToolRun run = runTool(scratch, {"develop", raw, "-o", scratch.file("o.ppm"), "--mode", "small",
                                    "--tone", "-1", "--params", params, "--dump-params", dump});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(word(readText(dump), 8), 2);

    const std::string shortRecord = scratch.file("short.bin");
    {
        std::ofstream out(shortRecord, std::ios::binary);
        out << record.substr(0, 289);
    }
    run = runTool(scratch, {"develop", raw, "-o", scratch.file("p.ppm"), "--params", shortRecord});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("289"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("p.ppm")));
}

TEST_F(DevelopCommandTest, FailuresNameTheResultAndLeaveNoOutput) {
    const std::string whole = readText(raw);
    const std::string truncated = scratch.file("truncated.raw");
    {
        std::ofstream out(truncated, std::ios::binary);
        out << whole.substr(0, 100);
    }
    // Taken after the truncated input is written, so any later difference comes from the tool's
    // runs.
    const std::vector<std::string> before = folderNames();
    ToolRun run = runTool(scratch, {"develop", truncated, "-o", scratch.file("t.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("malformed container (0x400002C)"), std::string::npos) << run.err;
    EXPECT_EQ(folderNames(), before);

    run = runTool(scratch, {"develop", scratch.file("absent.raw"), "-o", scratch.file("a.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("absent.raw"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;

    run = runTool(scratch, {"develop", raw, "-o", scratch.file("no-folder/x.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(folderNames(), before);

    // An unsupported depth is a usage error, hence 2 where the file failures above give 1.
    run = runTool(scratch, {"develop", raw, "-o", scratch.file("x.png"), "--bits", "12"});
    EXPECT_EQ(run.status, 2);
}

TEST_F(DevelopCommandTest, BatchDevelopsTheGoodFilesAndReportsTheBadOne) {
    const std::string second = scratch.file("second.raw");
    ASSERT_EQ(runTool(scratch, {"sample", second, "--scene", "ramp", "--size", "96x64"}).status, 0);
    const std::string bad = scratch.file("bad.raw");
    {
        std::ofstream out(bad, std::ios::binary);
        out << "not a picture at all";
    }
    const std::string outDir = scratch.file("out");
    std::filesystem::create_directory(outDir);
    // The bad file stands between two good ones, so a batch that gave up at the first failure
    // would be noticed. One failure is enough to make the whole run return 1, while each input
    // still gets its own line, with an output name made from the input's name and .png.
    const ToolRun run = runTool(
        scratch, {"develop", raw, bad, second, "--out-dir", outDir, "-j", "2", "--mode", "small"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("scene.raw -> " + outDir + "/scene.png: ok"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("second.raw -> " + outDir + "/second.png: ok"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("bad.raw -> " + outDir + "/bad.png: failed"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("bad.raw: malformed container (0x400002C)"), std::string::npos)
        << run.err;
    EXPECT_GT(readPng(outDir + "/scene.png").width, 0u);
    EXPECT_GT(readPng(outDir + "/second.png").width, 0u);
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(outDir)) {
        written.push_back(e.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    // The exact list shows that the failed input left neither a bad.png nor a temporary file.
    EXPECT_EQ(written, (std::vector<std::string>{"scene.png", "second.png"}));
}

// Starts a long development in a child process, waits for its temporary file to appear, sends
// SIGINT, and expects an orderly exit with the folder as it was before. The tool is started by
// hand because the test needs its process id while it is still running.
TEST_F(DevelopCommandTest, InterruptStopsTheDevelopmentAndLeavesNoFiles) {
    const std::string big = scratch.file("big.raw");
    ASSERT_EQ(runTool(scratch, {"sample", big, "--scene", "edges", "--size", "3000x2000"}).status,
              0);
    const std::vector<std::string> before = folderNames();
    const std::string out = scratch.file("big.png");
    const std::string errPath = scratch.file("interrupt-err.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(errPath.c_str(), "w", stderr);
        // Points temporary files placed through TMPDIR at the scratch folder, so that leftovers
        // there show up in the final comparison as well. Being set after the fork, it does not
        // change the test's own environment.
        setenv("TMPDIR", scratch.file("").c_str(), 1);
        execl(RAWMILL_TOOL_PATH, "rawmill", "develop", big.c_str(), "-o", out.c_str(), "--bits",
              "16", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips destructors and stdio flushing, so the child
        // neither runs the fixture's clean-up nor repeats the test's buffered output.
        _exit(127);
    }
    // Wait until the picture's temporary file shows that the development is under way.
    bool started = false;
    // Polls about once a millisecond, up to 2000 times, and stops as soon as a name starts with
    // .rawmill. appears. Signalling without this wait could hit the child before it had any file
    // to clean up.
    for (int i = 0; i < 2000 && !started; ++i) {
        for (const std::string& n : folderNames()) {
            started = started || n.rfind(".rawmill.", 0) == 0;
        }
        if (!started) {
            usleep(1000);
        }
    }
    ASSERT_TRUE(started);
    kill(pid, SIGINT);
    // This local hides the fixture's raw path for the rest of the test.
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    // The tool must end by its own exit, not be killed by the signal. 130 is the shell convention
    // for it: 128 plus 2, the number of SIGINT.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    EXPECT_NE(readText(errPath).find("interrupted"), std::string::npos) << readText(errPath);
    std::vector<std::string> after = folderNames();
    // The child's error file was created after the first listing, so it is removed before the
    // comparison; an unfinished big.png would still make the lists differ.
    after.erase(std::remove(after.begin(), after.end(), "interrupt-err.txt"), after.end());
    EXPECT_EQ(after, before);
}

TEST_F(DevelopCommandTest, InfoTellsTheContainerFacts) {
    ToolRun run = runTool(scratch, {"info", raw});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("II (little-endian)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("192 x 128"), std::string::npos) << run.out;
    run = runTool(scratch, {"info", raw, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"sensorWidth\": 192"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"0x10B4\": true"), std::string::npos) << run.out;
    // The captured output is a file that exists but is not a container, so the run must fail on
    // its content and not on opening it.
    run = runTool(scratch, {"info", scratch.file("stdout.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("malformed container"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace rawmill_tool_test
