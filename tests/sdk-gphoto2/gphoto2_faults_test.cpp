// The libgphoto2 library when the PTP/IP camera misbehaves: a link dropped mid-transfer, a busy
// answer, a capture that never completes.
#include "camera_model.h"
#include "jpeg_check.h"
#include "ptp_codes.h"
#include "ptpip_server.h"
#include "sdk_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

class Gphoto2FaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend_ = makeGphoto2Backend();
        folder_ =
            std::filesystem::temp_directory_path() / ("qxsdk-faults-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string picture() const { return (folder_ / "focus.jpg").string(); }
    QXStatus release(SdkSession& session) {
        uint32_t count = 0;
        return backend_->fn<decltype(&QXRelease)>("QXRelease")(session.source, 0, nullptr, 0, 1,
                                                               &count);
    }
    // Takes and fetches one picture; `added` is how many objects the card gained by it.
    void takeOnePicture(SdkSession& session, size_t& added) {
        session.enterRelease(QX_RELEASE_KIND_PICTURE);
        const size_t before = gphoto2CameraModel(*backend_).objectCount();
        ASSERT_EQ(release(session), QX_OK);
        ASSERT_TRUE(session.events.waitFor([&] { return !session.events.readyCounts.empty(); }));
        QXReleaseRecord record{};
        ASSERT_EQ(session.fetch(picture(), record), QX_OK);
        added = gphoto2CameraModel(*backend_).objectCount() - before;
    }
    // The name of the first camera the started SDK lists.
    std::string firstListedName() {
        QXHandle list = 0;
        QXDeviceRecord device{};
        EXPECT_EQ(backend_->fn<decltype(&QXEnumDeviceReset)>("QXEnumDeviceReset")(1, &list), QX_OK);
        EXPECT_EQ(backend_->fn<decltype(&QXEnumDeviceNext)>("QXEnumDeviceNext")(list, &device),
                  QX_OK);
        backend_->fn<decltype(&QXEnumDeviceRelease)>("QXEnumDeviceRelease")(list);
        return device.name;
    }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::unique_ptr<SdkBackend> backend_;
    std::filesystem::path folder_;
};

TEST_F(Gphoto2FaultsTest, LinkDroppedMidTransferLeavesThePreviousPictureWhole) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    session.enterRelease(QX_RELEASE_KIND_PICTURE);
    ASSERT_EQ(release(session), QX_OK);
    ASSERT_TRUE(session.events.waitFor([&] { return session.events.readyCounts.size() == 1; }));
    QXReleaseRecord record{};
    ASSERT_EQ(session.fetch(picture(), record), QX_OK);
    const auto before = std::filesystem::file_size(picture());

    gphoto2Camera(*backend_).dropNextTransfer();
    ASSERT_EQ(release(session), QX_OK);
    ASSERT_TRUE(session.events.waitFor([&] { return session.events.readyCounts.size() == 2; }));
    EXPECT_EQ(session.fetch(picture(), record), QX_ERR_DEVICE_GONE);
    ASSERT_TRUE(session.events.waitFor([&] { return !session.events.deviceEvents.empty(); }));
    EXPECT_EQ(session.events.deviceEvents.front() & QX_DEVICE_EVENT_CLASS_MASK,
              QX_DEVICE_EVENT_GONE);
    // The shown picture is still the first shot, whole, and no part file is left beside it.
    EXPECT_EQ(std::filesystem::file_size(picture()), before);
    EXPECT_TRUE(decodeJpeg(picture()).has_value());
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"focus.jpg"});
}

TEST_F(Gphoto2FaultsTest, BusyAnswerIsBusyAndTheCameraStays) {
    SdkSession session(*backend_);
    ASSERT_EQ(session.openStatus, QX_OK);
    gphoto2Camera(*backend_).answerBusy(ptpcam::op::kGetStorageInfo, 1);
    uint32_t shots = 0;
    const auto available = backend_->fn<decltype(&QXGetNumAvailableShot)>("QXGetNumAvailableShot");
    EXPECT_EQ(available(session.source, &shots), QX_ERR_BUSY);
    EXPECT_EQ(available(session.source, &shots), QX_OK);
    EXPECT_EQ(shots, 999u);
    std::lock_guard lock(session.events.mutex);
    EXPECT_TRUE(session.events.deviceEvents.empty());
}

// libgphoto2 answers a capture the camera never finishes, or refuses as busy, by waiting for
// the picture; the library's limit ends the wait and gives up on the camera.
TEST_F(Gphoto2FaultsTest, CaptureThatNeverEndsIsGivenUpWithinTheLimit) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "stalled");
        backend_ = makeGphoto2Backend();
        // Short limits: this camera never delivers, so only the limits end the wait.
        setenv("QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS", "3000", 1);
        setenv("QXSDK_GPHOTO2_TIMEOUT_MS", "5000", 1);
        SdkSession session(*backend_);
        ASSERT_EQ(session.openStatus, QX_OK);
        session.enterRelease(QX_RELEASE_KIND_PICTURE);
        if (busy) {
            gphoto2Camera(*backend_).answerBusy(ptpcam::op::kInitiateCapture, 1);
        } else {
            gphoto2Camera(*backend_).stallCaptures(true);
        }
        ASSERT_EQ(release(session), QX_OK);
        QXReleaseRecord record{};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session.fetch(picture(), record), QX_ERR_DEVICE_GONE);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(20) * QXSDK_TEST_SLOWDOWN);
        ASSERT_TRUE(session.events.waitFor([&] { return !session.events.deviceEvents.empty(); }));
        EXPECT_FALSE(std::filesystem::exists(picture()));
    }
}

// A camera that hangs with its connections open (its process stopped, say): the call that
// meets the silence ends with a timeout soon after the call limit, the camera is reported
// lost, and neither later calls nor closing wait for it again.
TEST_F(Gphoto2FaultsTest, CameraThatStopsAnsweringTimesOutAndIsLost) {
    using Call = std::function<QXStatus(SdkSession&)>;
    const auto shots = [this](SdkSession& session) {
        uint32_t count = 0;
        return backend_->fn<decltype(&QXGetNumAvailableShot)>("QXGetNumAvailableShot")(
            session.source, &count);
    };
    const struct {
        const char* name;
        Call call;
    } cases[] = {
        {"free shots", shots},
        {"shutter speed",
         [this](SdkSession& session) {
             uint32_t code = 0;
             return backend_->fn<decltype(&QXGetTvValue)>("QXGetTvValue")(session.source, &code);
         }},
        {"release and fetch",
         [this](SdkSession& session) {
             if (const QXStatus status = release(session)) {
                 return status;
             }
             QXReleaseRecord record{};
             return session.fetch(picture(), record);
         }},
    };
    const auto limit = std::chrono::milliseconds(1500);
    // Far below the minute and more such a camera used to cost, with room for a slow build.
    const auto bound = (limit + std::chrono::seconds(5)) * QXSDK_TEST_SLOWDOWN;
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        backend_ = makeGphoto2Backend();
        setenv("QXSDK_GPHOTO2_TIMEOUT_MS", std::to_string(limit.count()).c_str(), 1);
        setenv("QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS", "30000", 1);
        SdkSession session(*backend_);
        ASSERT_EQ(session.openStatus, QX_OK);
        session.enterRelease(QX_RELEASE_KIND_PICTURE);
        gphoto2Camera(*backend_).goSilent(true);

        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call(session), QX_ERR_TIMEOUT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        ASSERT_TRUE(session.events.waitFor([&] { return !session.events.deviceEvents.empty(); }));
        EXPECT_EQ(session.events.deviceEvents.front() & QX_DEVICE_EVENT_CLASS_MASK,
                  QX_DEVICE_EVENT_GONE);

        start = std::chrono::steady_clock::now();
        EXPECT_EQ(shots(session), QX_ERR_DEVICE_GONE);
        EXPECT_EQ(backend_->fn<decltype(&QXCloseSource)>("QXCloseSource")(session.source), QX_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        session.openStatus = -1;  // closed here
        gphoto2Camera(*backend_).goSilent(false);
    }
}

// The camera list names each camera as it names itself, with its port; one that does not
// answer keeps libgphoto2's name and costs the list no more than about the call limit.
TEST_F(Gphoto2FaultsTest, CameraListShowsTheModelTheCameraReports) {
    setenv("QXSDK_GPHOTO2_TIMEOUT_MS", "1500", 1);
    const std::string port = "(ptpip:127.0.0.1:" + std::to_string(gphoto2Camera(*backend_).port());
    const auto model = [](const std::string& shown) { return shown.substr(0, shown.find(" (")); };
    {
        SdkSession session(*backend_);
        ASSERT_EQ(session.openStatus, QX_OK);
        const std::string shown = session.device.name;
        EXPECT_EQ(model(shown), ptpcam::CameraModel::kModel);
        EXPECT_NE(shown.find(port), std::string::npos) << shown;
        // Listing again while the camera is open names it the same, and leaves its session be.
        EXPECT_EQ(firstListedName(), shown);
        uint32_t shots = 0;
        EXPECT_EQ(backend_->fn<decltype(&QXGetNumAvailableShot)>("QXGetNumAvailableShot")(
                      session.source, &shots),
                  QX_OK);
    }
    gphoto2Camera(*backend_).goSilent(true);
    QXVersionRecord version{};
    version.size = sizeof(version);
    version.version = 6;
    ASSERT_EQ(backend_->fn<decltype(&QXStartSDK)>("QXStartSDK")(&version, 0), QX_OK);
    const auto start = std::chrono::steady_clock::now();
    const std::string shown = firstListedName();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(6) * QXSDK_TEST_SLOWDOWN);
    EXPECT_EQ(model(shown), "PTP/IP Camera");
    EXPECT_NE(shown.find(port), std::string::npos) << shown;
    backend_->fn<decltype(&QXFinishSDK)>("QXFinishSDK")();
    gphoto2Camera(*backend_).goSilent(false);
}

TEST_F(Gphoto2FaultsTest, PicturesStayOnTheCardUnlessDeletingIsAskedFor) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        setenv("QXSDK_GPHOTO2_DELETE", remove ? "1" : "0", 1);
        SdkSession session(*backend_);
        ASSERT_EQ(session.openStatus, QX_OK);
        size_t added = 99;
        ASSERT_NO_FATAL_FAILURE(takeOnePicture(session, added));
        EXPECT_EQ(added, remove ? 0u : 1u);
    }
    unsetenv("QXSDK_GPHOTO2_DELETE");
}

TEST_F(Gphoto2FaultsTest, TheHostsDeleteSettingOverridesTheVariable) {
    const auto setDelete = backend_->fn<decltype(&QXSetDeleteAfterFetch)>("QXSetDeleteAfterFetch");
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        setenv("QXSDK_GPHOTO2_DELETE", remove ? "0" : "1", 1);  // the opposite of the host's
        SdkSession session(*backend_);
        ASSERT_EQ(session.openStatus, QX_OK);
        EXPECT_EQ(setDelete(session.source, 2), QX_ERR_INVALID_PARAMETER);
        ASSERT_EQ(setDelete(session.source, remove ? 1 : 0), QX_OK);
        size_t added = 99;
        ASSERT_NO_FATAL_FAILURE(takeOnePicture(session, added));
        EXPECT_EQ(added, remove ? 0u : 1u);
    }
    unsetenv("QXSDK_GPHOTO2_DELETE");
}

}  // namespace
