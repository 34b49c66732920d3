// The PTP/IP test camera's live-view dialect on its own: what its frames carry.
#include "nikon_dialect.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Looks for 0xFF followed by `second` with both bytes inside the range, `to` excluded: a pair that
// starts on the range's last byte does not count. `to` must not pass the end of `bytes`.
bool holds(const std::vector<uint8_t>& bytes, size_t from, size_t to, uint8_t second) {
    for (size_t i = from; i + 1 < to; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == second) {
            return true;
        }
    }
    return false;
}

// A stand-in JPEG of `size` bytes: its markers and filler that holds no marker.
std::vector<uint8_t> fakeJpeg(size_t size) {
    std::vector<uint8_t> jpeg(size, 0x11);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    jpeg[size - 2] = 0xFF;
    jpeg[size - 1] = 0xD9;
    return jpeg;
}

TEST(NikonDialectTest, LiveViewImageIsAHeaderThenTheJpeg) {
    const std::vector<uint8_t> jpeg = fakeJpeg(5000);
    const std::vector<uint8_t> image = ptpcam::NikonDialect::liveViewImage(jpeg, 1024, 683, 321);
    constexpr size_t kHeader = ptpcam::NikonDialect::kLiveViewHeaderSize;
    ASSERT_EQ(image.size(), kHeader + jpeg.size());
    EXPECT_EQ((image[0] << 8) | image[1], 1024);  // big-endian
    EXPECT_EQ((image[2] << 8) | image[3], 683);
    // The JPEG's length sits in bytes 24 to 27, high byte first: 5000 is 0x1388, so they hold 00
    // 00 13 88.
    EXPECT_EQ((image[24] << 24) | (image[25] << 16) | (image[26] << 8) | image[27], 5000);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), image.begin() + kHeader));
}

TEST(NikonDialectTest, HeaderNeverHoldsAStartOfImage) {
    // 0xFFD8 bytes as the size would make a reader take the header for the picture: the data
    // grows by zero bytes after the JPEG's end instead.
    const std::vector<uint8_t> jpeg = fakeJpeg(0xFFD8);
    const std::vector<uint8_t> image = ptpcam::NikonDialect::liveViewImage(jpeg, 1024, 683, 0);
    constexpr size_t kHeader = ptpcam::NikonDialect::kLiveViewHeaderSize;
    EXPECT_FALSE(holds(image, 0, kHeader, 0xD8));
    EXPECT_GT(image.size(), kHeader + jpeg.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), image.begin() + kHeader));
    EXPECT_TRUE(std::all_of(image.begin() + kHeader + jpeg.size(), image.end(),
                            [](uint8_t b) { return b == 0; }));
}

TEST(NikonDialectTest, FramesOfTheCameraEndOnlyAtTheirEnd) {
    ptpcam::CameraModel model;
    ptpcam::NikonDialect dialect(model);
    // Live view has to be started before a frame is asked for; 0x2001 is PTP's OK.
    ASSERT_EQ(dialect.answer(ptpcam::nikon::kStartLiveView, {})->code, 0x2001);
    const auto frame = dialect.answer(ptpcam::nikon::kGetLiveViewImg, {});
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(frame->hasData);
    constexpr size_t kHeader = ptpcam::NikonDialect::kLiveViewHeaderSize;
    ASSERT_GT(frame->data.size(), kHeader + 4);
    EXPECT_EQ(frame->data[kHeader], 0xFF);
    EXPECT_EQ(frame->data[kHeader + 1], 0xD8);
    EXPECT_FALSE(holds(frame->data, 0, kHeader, 0xD8));
    // The first end-of-image marker is the JPEG's last two bytes.
    const size_t end = frame->data.size();
    // The range stops one byte short, which leaves the closing FF D9 pair out. A hit would be an
    // earlier end marker, where a reader scanning for the end would cut the picture.
    EXPECT_FALSE(holds(frame->data, kHeader, end - 1, 0xD9));
    EXPECT_EQ(frame->data[end - 1], 0xD9);
    EXPECT_EQ(model.property(ptpcam::nikon::kLiveViewStatus).number, 1u);
}

TEST(NikonDialectTest, DriveIsBusyWhileTheLensMovesThenReportsHowItEnded) {
    ptpcam::CameraModel model;
    ptpcam::NikonDialect dialect(model);
    qxlens::LensSettings lens;
    lens.position = 990;
    lens.travel = 1000;
    dialect.setLens(lens);
    dialect.setDriveTiming(1000.0, 0);  // a move long enough to ask about
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {2, 50})->code, ptpcam::nikon::kNotLiveView);
    dialect.answer(ptpcam::nikon::kStartLiveView, {});
    // Starting may leave the camera busy for a while, and a drive sent then could be answered busy
    // too, so this asks until it is ready.
    while (dialect.answer(ptpcam::nikon::kDeviceReady, {})->code == 0x2019) {
    }
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {2, 50})->code, 0x2001);
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kDeviceReady, {})->code, 0x2019);  // busy
    // A drive sent during a move is answered busy before its direction is judged: even 3, refused
    // with 0x2006 further down, gets 0x2019 here.
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {1, 5})->code, 0x2019);
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {3, 5})->code, 0x2019);
    EXPECT_EQ(dialect.opticalPosition(), 990);  // not there yet
    dialect.setDriveTiming(0, 0);
    // Back to 990, with moves that now finish at once, so the next kDeviceReady can already tell
    // how the drive ended.
    dialect.setLens(lens);
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {2, 50})->code, 0x2001);
    // From 990 only 10 of the 50 steps fit in the travel of 1000, so the accepted drive ends at
    // the stop. The next kDeviceReady tells this, and telling it clears it.
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kDeviceReady, {})->code,
              ptpcam::nikon::kMfDriveStepEnd);
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kDeviceReady, {})->code, 0x2001);  // said once
    EXPECT_EQ(dialect.opticalPosition(), 1000);
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {3, 5})->code, 0x2006);
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kMfDrive, {1, 0})->code, 0x2001);
    // A drive of 0 steps is accepted like a longer one; that it was too small comes out through
    // kDeviceReady.
    EXPECT_EQ(dialect.answer(ptpcam::nikon::kDeviceReady, {})->code,
              ptpcam::nikon::kMfDriveStepInsufficiency);
}

}  // namespace
