// The behaviour every camera back end shares, run against the simulator and against the
// libgphoto2 library driving the PTP/IP camera.
#include "jpeg_check.h"
#include "sdk_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using Factory = std::function<std::unique_ptr<SdkBackend>()>;

// Gives each test a fresh back end from the factory in its parameter and an empty folder for
// pictures. Sessions are locals of the test bodies, so they end before TearDown and before
// backend_ is destroyed.
class CameraBehaviourTest : public ::testing::TestWithParam<std::pair<const char*, Factory>> {
  protected:
    void SetUp() override {
        backend_ = GetParam().second();
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qxsdk-behaviour-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Looks an SDK function up by name. The compiler cannot check that Fn fits the name, so
    // callers take the type from the declaration of the same function.
    template <typename Fn>
    Fn fn(const char* name) {
        return backend_->fn<Fn>(name);
    }
    // Every fetch in a test writes to this one path, so a picture has to be examined before the
    // next one is fetched.
    std::string picture() const { return (folder_ / "focus.jpg").string(); }

    std::unique_ptr<SdkBackend> backend_;
    std::filesystem::path folder_;
};

TEST_P(CameraBehaviourTest, EnumerationOffersTheCameraAsOpenableDslr) {
    SdkSession session(*backend_);
    EXPECT_EQ(session.device.deviceType, 2u);
    // The length is capped at 64 so that a name without a terminating zero is not read past its
    // field.
    const std::string name(session.device.name, strnlen(session.device.name, 64));
    EXPECT_NE(name.find(backend_->expectedDeviceText()), std::string::npos) << name;
    EXPECT_EQ(session.openStatus, QX_OK);
    // One camera, one source: a second open of the same camera is refused as busy.
    QXHandle second = 0;
    // The session still holds its source here, which is what makes the camera busy.
    EXPECT_EQ(fn<decltype(&QXOpenSource)>("QXOpenSource")(&session.device, &second), QX_ERR_BUSY);
}

TEST_P(CameraBehaviourTest, SettingsAreReadAndSetThroughTheSdkCodes) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    uint32_t mode = 0;
    ASSERT_EQ(fn<decltype(&QXGetShootingMode)>("QXGetShootingMode")(session.source, &mode), QX_OK);
    // 4 is the mode reported in manual exposure; a later test switches manual exposure off and
    // expects any other value.
    EXPECT_EQ(mode, 4u);

    // SMALL/NORMAL as Sharpline sets it for focusing, then LARGE/FINE back.
    for (const auto& [quality, size] : {std::pair{2u, 2u}, std::pair{3u, 0u}}) {
        // Each pair is read back after setting, so a back end that accepts a format without
        // applying it fails here.
        ASSERT_EQ(fn<decltype(&QXSetImageFormatAttribute)>("QXSetImageFormatAttribute")(
                      session.source, quality, size),
                  QX_OK);
        uint32_t readQuality = 0;
        uint32_t readSize = 0;
        ASSERT_EQ(fn<decltype(&QXGetImageFormatAttribute)>("QXGetImageFormatAttribute")(
                      session.source, &readQuality, &readSize),
                  QX_OK);
        EXPECT_EQ(readQuality, quality);
        EXPECT_EQ(readSize, size);
    }
    // "3" (code 44) as Sharpline sets it on connecting, and "1/250" (code 120).
    for (uint32_t code : {44u, 120u}) {
        ASSERT_EQ(fn<decltype(&QXSetTvValue)>("QXSetTvValue")(session.source, code), QX_OK);
        uint32_t read = 0;
        ASSERT_EQ(fn<decltype(&QXGetTvValue)>("QXGetTvValue")(session.source, &read), QX_OK);
        EXPECT_EQ(read, code);
    }
    uint32_t shots = 0;
    ASSERT_EQ(fn<decltype(&QXGetNumAvailableShot)>("QXGetNumAvailableShot")(session.source, &shots),
              QX_OK);
    EXPECT_GT(shots, 0u);
}

TEST_P(CameraBehaviourTest, InvalidRequestsAreRefusedWithTheirStatus) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    EXPECT_EQ(fn<decltype(&QXSetTvValue)>("QXSetTvValue")(session.source, 17),
              QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(
        fn<decltype(&QXSetImageFormatAttribute)>("QXSetImageFormatAttribute")(session.source, 2, 7),
        QX_ERR_INVALID_PARAMETER);
    // Handle and output are both wrong in this call; the expected status shows that the handle is
    // judged first.
    EXPECT_EQ(fn<decltype(&QXGetTvValue)>("QXGetTvValue")(session.source + 1000, nullptr),
              QX_ERR_INVALID_HANDLE);
    QXReleaseRecord record{};
    EXPECT_EQ(session.fetch(picture(), record), QX_ERR_NO_DATA);  // nothing released yet
    uint32_t count = 0;
    // The session is open but enterRelease was not called, and an open source alone does not
    // permit a release.
    EXPECT_EQ(fn<decltype(&QXRelease)>("QXRelease")(session.source, 0, nullptr, 0, 1, &count),
              QX_ERR_NOT_STARTED);  // not in release control
}

TEST_P(CameraBehaviourTest, ShutterSpeedIsRefusedOutsideManualExposure) {
    // Done before the session opens, so the camera is already out of manual exposure when its mode
    // is first read.
    backend_->setManualExposure(false);
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    uint32_t mode = 0;
    ASSERT_EQ(fn<decltype(&QXGetShootingMode)>("QXGetShootingMode")(session.source, &mode), QX_OK);
    EXPECT_NE(mode, 4u);
    EXPECT_EQ(fn<decltype(&QXSetTvValue)>("QXSetTvValue")(session.source, 44), QX_ERR_WRONG_MODE);
}

TEST_P(CameraBehaviourTest, ReleaseAnnouncesItsPictureAndFetchesItWithProgress) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    // Release control has to be entered first, since QXRelease otherwise answers
    // QX_ERR_NOT_STARTED.
    session.enterRelease(QX_RELEASE_KIND_PICTURE);
    // Quality 2 with size 2 fixes the dimensions that the decoded picture is compared with below,
    // 1536 by 1024.
    ASSERT_EQ(
        fn<decltype(&QXSetImageFormatAttribute)>("QXSetImageFormatAttribute")(session.source, 2, 2),
        QX_OK);
    uint32_t count = 0;
    ASSERT_EQ(fn<decltype(&QXRelease)>("QXRelease")(session.source, 0, nullptr, 0, 1, &count),
              QX_OK);
    EXPECT_EQ(count, 1u);
    // The ready event comes separately from the return of QXRelease, so the test waits for it
    // before it looks at the count or fetches.
    ASSERT_TRUE(session.events.waitFor([&] { return !session.events.readyCounts.empty(); }));
    EXPECT_EQ(session.events.readyCounts.front(), 1u);

    QXReleaseRecord record{};
    ASSERT_EQ(session.fetch(picture(), record), QX_OK);
    EXPECT_EQ(record.reserved[0], QX_RELEASE_KIND_PICTURE);
    const auto size = decodeJpeg(picture());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (std::pair{1536, 1024}));
    // Progress is read under the events' mutex. The lock is declared after the session and so is
    // released before the session closes.
    std::lock_guard lock(session.events.mutex);
    const auto& progress = session.events.progress;
    // Two entries are the least that can show both a start at 0 and an end at 100. Repeated values
    // pass the order check, so 0, 50, 50, 100 would be accepted.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_EQ(progress.back(), 100u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_P(CameraBehaviourTest, ThumbnailAndPictureComeAsTwoItemsInKindOrder) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    session.enterRelease(QX_RELEASE_KIND_THUMBNAIL | QX_RELEASE_KIND_PICTURE);
    uint32_t count = 0;
    ASSERT_EQ(fn<decltype(&QXRelease)>("QXRelease")(session.source, 0, nullptr, 0, 1, &count),
              QX_OK);
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(session.events.waitFor([&] { return !session.events.readyCounts.empty(); }));
    // One ready event announces both items together, so its count is 2 where a single kind gives
    // 1.
    EXPECT_EQ(session.events.readyCounts.front(), 2u);
    QXReleaseRecord first{};
    ASSERT_EQ(session.fetch(picture(), first), QX_OK);
    EXPECT_EQ(first.reserved[0], QX_RELEASE_KIND_THUMBNAIL);
    // Decoded now because the second fetch goes to the same path.
    EXPECT_EQ(decodeJpeg(picture()), (std::pair{160, 106}));
    QXReleaseRecord second{};
    ASSERT_EQ(session.fetch(picture(), second), QX_OK);
    EXPECT_EQ(second.reserved[0], QX_RELEASE_KIND_PICTURE);
    ASSERT_TRUE(decodeJpeg(picture()).has_value());
    // No image format was set in this test, so the picture is only required to be wider than the
    // 160 pixels of the thumbnail.
    EXPECT_GT(decodeJpeg(picture())->first, 160);
    // The two fetches used up what the release produced, so a third finds nothing, just as before
    // any release.
    EXPECT_EQ(session.fetch(picture(), second), QX_ERR_NO_DATA);
}

TEST_P(CameraBehaviourTest, LostCameraBecomesTheGoneEventAndGoneStatus) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    backend_->loseCamera();
    ASSERT_TRUE(session.events.waitFor([&] { return !session.events.deviceEvents.empty(); }));
    // The mask keeps only the class part of the event code; whatever else the code carries is not
    // compared.
    EXPECT_EQ(session.events.deviceEvents.front() & QX_DEVICE_EVENT_CLASS_MASK,
              QX_DEVICE_EVENT_GONE);
    uint32_t mode = 0;
    // The handle itself stays known after the loss: the call reports a gone device and not an
    // invalid handle.
    EXPECT_EQ(fn<decltype(&QXGetShootingMode)>("QXGetShootingMode")(session.source, &mode),
              QX_ERR_DEVICE_GONE);
}

// Each test runs once per back end, and the lambda puts the back end's name at the end of the test
// name, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(
    Backends, CameraBehaviourTest,
    ::testing::Values(std::pair<const char*, Factory>{"simulator", makeSimulatorBackend},
                      std::pair<const char*, Factory>{"gphoto2", makeGphoto2Backend}),
    [](const auto& info) { return std::string(info.param.first); });

}  // namespace
