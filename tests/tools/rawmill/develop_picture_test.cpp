// How one development's picture reaches its file: whole or not at all, whatever the disk, the
// memory or the name length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

TEST(DevelopPictureTest, AFullDiskFailsCleanlyAndKeepsThePreviousPicture) {
    ScratchFolder scratch;
    const std::string patches = makeSample(scratch, "patches.raw", "192x128");
    // Noise compresses badly, so that even a PNG outgrows the limit.
    const std::string noise = makeSample(scratch, "noise.raw", "384x256", "noise");
    ASSERT_FALSE(patches.empty() || noise.empty());
    struct Case {
        const std::string& raw;
        const char* mode;
        const char* format;
        const char* bits;
    };
    // Each picture outgrows the 16 KiB a file may reach, the library's own temporary files do
    // not (a small picture, or a thumbnail as PNG, is smaller than they are).
    const Case cases[] = {
        {patches, "thumbnail", "bin", "8"}, {patches, "thumbnail", "tiff", "8"},
        {patches, "thumbnail", "ppm", "8"}, {noise, "full", "png", "16"},
        {noise, "full", "png", "8"},        {noise, "quick", "tiff", "16"},
        {noise, "full", "ppm", "16"},       {noise, "full", "bin", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.raw << " " << c.mode << " " << c.format << " " << c.bits);
        const std::string out = scratch.file(std::string("picture.") + c.format);
        writeText(out, "the previous picture");
        const std::vector<std::string> before = namesIn(scratch.file(""));
        const ToolRun run = runToolLimited(
            scratch, {"develop", c.raw, "-o", out, "--mode", c.mode, "--bits", c.bits, "-q"},
            {{RLIMIT_FSIZE, 16384}});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write " + out + ": File too large"), std::string::npos)
            << run.err;
        EXPECT_EQ(namesIn(scratch.file("")), before);
        EXPECT_EQ(readText(out), "the previous picture");
    }
}

TEST(DevelopPictureTest, UnderAnAddressSpaceLimitTheToolDevelopsOrFailsCleanly) {
    if (kShadowMemorySanitizer) {
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
    }
    ScratchFolder scratch;
    const std::string raw = makeSample(scratch, "large.raw", "3152x2068");
    ASSERT_FALSE(raw.empty());
    const std::string free = scratch.file("free.bin");
    ToolRun run = runTool(scratch, {"develop", raw, "-o", free, "--bits", "16", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> before = namesIn(scratch.file(""));

    // 80,000 KiB: less than the 39 MB of rows twice over, more than the library needs.
    const std::string limited = scratch.file("limited.bin");
    run = runToolLimited(scratch, {"develop", raw, "-o", limited, "--bits", "16", "-q"},
                         {{RLIMIT_AS, 80000u * 1024u}});
    if (run.status == 0) {
        EXPECT_TRUE(readText(limited) == readText(free));
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("out of memory (0x3)"), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(scratch.file("")), before);
    }
}

TEST(DevelopPictureTest, OutputNamesUpToTheFoldersLimitAreWritten) {
    ScratchFolder scratch;
    const std::string raw = makeSample(scratch, "scene.raw", "96x64");
    ASSERT_FALSE(raw.empty());
    for (size_t length : {size_t{245}, size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".png";
        const ToolRun run =
            runTool(scratch, {"develop", raw, "-o", scratch.file(name), "--mode", "small"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(namesIn(scratch.file("")), (std::vector<std::string>{name, "scene.raw"}));
        std::filesystem::remove(scratch.file(name));
    }
}

}  // namespace
}  // namespace rawmill_tool_test
