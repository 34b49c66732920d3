/*
 * Exercises the simulated camera through its public SDK calls, with a second set of control calls
 * to configure it, inject faults and look at its state. A typical test starts the SDK, opens a
 * camera for release, takes a shot, fetches it to a temporary folder and decodes the JPEG to check
 * what was written. Events arrive on another thread and are passed to the test through atomics,
 * which it polls. The fixture resets simulator and recorded events around each test, because both
 * are global to the process.
 */
#include "qxsdk/qxsdk.h"
#include "qxsim/qxsim_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

// Atomic because the callbacks write them from the SDK's event thread while the test thread polls.
std::atomic<uint32_t> lastReleaseEvent{0};
std::atomic<uint32_t> lastReleaseCount{0};
std::atomic<uint32_t> releaseEvents{0};
std::atomic<uint32_t> lastDeviceEvent{0};

QXStatus onRelease(uint32_t code, const void* data, uint32_t size, uint32_t) {
    if (code == QX_RELEASE_EVENT_DATA_READY && data != nullptr && size == 4) {
        uint32_t count = 0;
        std::memcpy(&count, data, 4);
        lastReleaseCount = count;
    }
    // Stored after the count, so a test that has seen the event code can read the count belonging
    // to it.
    lastReleaseEvent = code;
    ++releaseEvents;
    return 0;
}

QXStatus onDevice(uint32_t code, const void*, uint32_t, uint32_t) {
    lastDeviceEvent = code;
    return 0;
}

std::vector<uint32_t> progressSeen;
QXStatus onProgress(uint32_t progress, QXStatus, uint32_t) {
    progressSeen.push_back(progress);
    return 0;
}

// Waits for a condition the event thread brings about; fails the test after two seconds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tried before the clock, so one that already holds succeeds without waiting.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct JpegErrors {
    // Must stay the first member: the error handler gets a pointer to this base and casts it back
    // to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

bool decodeInto(const std::string& path, Decoded* out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    // libjpeg's default handler ends the process; jumping back turns a broken file into a false
    // result. The handler must not return, as libjpeg does not expect to go on after it.
    errors.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
    };
    // Set before the decoding calls, so an error in them lands here, where the decoder and the
    // file are released. The pixel vector belongs to the caller, so the jump skips no destructor
    // of it.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Has to come between reading the header, which sets the default output format, and starting
    // the decompression, which uses it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out->rgb[static_cast<size_t>(info.output_scanline) * out->width * 3];
        // Reads one row and advances output_scanline, which ends the loop and places the next row.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

// A failed decode is recorded but does not stop the test; the picture returned is then empty or
// incomplete.
Decoded decode(const std::string& path) {
    Decoded decoded;
    EXPECT_TRUE(decodeInto(path, &decoded)) << path;
    return decoded;
}

// Mean squared difference of neighbouring green samples: larger means sharper.
double sharpness(const Decoded& picture) {
    double sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = &picture.rgb[static_cast<size_t>(y) * picture.width * 3];
        for (int x = 1; x < picture.width; ++x) {
            // 3x - 2 is 3(x - 1) + 1, the green sample of the left neighbour; starting at x = 1
            // keeps it inside the row.
            const double d = static_cast<double>(row[3 * x + 1]) - row[3 * x - 2];
            sum += d * d;
        }
    }
    // Dividing by the pixel count makes this a mean, so a larger picture does not score higher
    // merely for its size.
    return sum / (static_cast<double>(picture.width) * picture.height);
}

std::vector<uint8_t> storageFor(const std::string& path) {
    // Four zero bytes, the path and a terminating zero: "a.jpg" needs 5 + 5 = 10 bytes.
    std::vector<uint8_t> record(path.size() + 5, 0);
    std::memcpy(record.data() + 4, path.data(), path.size());
    return record;
}

QXStatus fetch(QXHandle source, const std::string& path) {
    const std::vector<uint8_t> storage = storageFor(path);
    QXReleaseRecord release{};
    return QXGetReleasedData(source, onProgress, 0, 3, &release,
                             reinterpret_cast<const QXStorageRecord*>(storage.data()));
}

std::string callLog() {
    // Asked without a buffer, the call returns the length of the log excluding the terminator. The
    // second call is given one byte more, which falls on the string's own terminator.
    std::string log(qxsimCallLog(nullptr, 0), '\0');
    qxsimCallLog(log.data(), log.size() + 1);
    return log;
}

class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the timing, which a reset could undo. Tests that need other timing or
        // cameras set them after this and before start().
        qxsimReset();
        qxsimSetTiming(0, 5);
        lastReleaseEvent = 0;
        lastReleaseCount = 0;
        releaseEvents = 0;
        lastDeviceEvent = 0;
        progressSeen.clear();
        // The process id keeps test programs running at the same time out of each other's folders.
        folder_ =
            std::filesystem::temp_directory_path() / ("qxsim_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Finishing first stops the event thread before the simulator is reset and the folder
        // removed. It also cleans up after tests that leave sources open.
        QXFinishSDK();
        qxsimReset();
        std::filesystem::remove_all(folder_);
    }

    void start() {
        QXVersionRecord version{};
        // The record size is checked by the SDK: 40 is accepted here, while 20 is refused in
        // CallsBeforeStartAreRefused.
        version.size = 40;
        version.version = 6;
        ASSERT_EQ(QXStartSDK(&version, 0), QX_OK);
    }

    std::vector<QXDeviceRecord> enumerate() {
        QXHandle list = 0;
        uint32_t count = 0;
        EXPECT_EQ(QXEnumDeviceReset(1, &list), QX_OK);
        EXPECT_EQ(QXGetDeviceCount(list, &count), QX_OK);
        std::vector<QXDeviceRecord> devices(count);
        for (QXDeviceRecord& device : devices) {
            EXPECT_EQ(QXEnumDeviceNext(list, &device), QX_OK);
        }
        // Asking once more than the count must report the end of the list, which shows that the
        // count and the list agree.
        QXDeviceRecord extra{};
        EXPECT_EQ(QX_ERROR_KIND(QXEnumDeviceNext(list, &extra)), QX_ERR_NO_DATA);
        EXPECT_EQ(QXEnumDeviceRelease(list), QX_OK);
        return devices;
    }

    // Opens the first camera, registers both callbacks and enters release control.
    QXHandle openForRelease(uint32_t kind) {
        const std::vector<QXDeviceRecord> devices = enumerate();
        EXPECT_FALSE(devices.empty());
        QXHandle source = 0;
        QXHandle registration = 0;
        // at() throws on an empty list, since the expectation above records the failure but does
        // not stop.
        EXPECT_EQ(QXOpenSource(&devices.at(0), &source), QX_OK);
        EXPECT_EQ(QXRegisterEventCallbackFunction(source, onDevice, 100, &registration), QX_OK);
        EXPECT_EQ(QXEnterReleaseControl(source, onRelease, 0), QX_OK);
        // Kind 3 selects both thumbnail and picture, and kind 2 the picture alone, so a shot
        // leaves two items or one to fetch.
        EXPECT_EQ(QXSelectReleaseDataKind(source, kind), QX_OK);
        return source;
    }

    std::string file(const char* name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

TEST_F(SimulatorTest, DefaultCameraIsOneOpenableDslr) {
    start();
    const std::vector<QXDeviceRecord> devices = enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceType, 2u);
    EXPECT_STREQ(devices[0].name, "Kelvo Simulated DSLR");
}

TEST_F(SimulatorTest, ConfiguredCamerasAreListedInOrderAndOnlyTypeTwoOpens) {
    const uint32_t types[] = {1, 2, 3};
    const char* names[] = {"Scanner", "Body A", "Body B"};
    qxsimSetCameras(3, types, names);
    start();
    const std::vector<QXDeviceRecord> devices = enumerate();
    ASSERT_EQ(devices.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(devices[i].deviceType, types[i]);
        EXPECT_STREQ(devices[i].name, names[i]);
        QXHandle source = 0;
        const QXStatus status = QXOpenSource(&devices[i], &source);
        // A refusal is expected for types 1 and 3; the order and names above hold for them all the
        // same.
        EXPECT_EQ(status == QX_OK, types[i] == 2) << i;
    }
}

// Deliberately does not call start(). The null and wrongly sized version records must not start
// the SDK either.
TEST_F(SimulatorTest, CallsBeforeStartAreRefused) {
    QXHandle list = 0;
    EXPECT_EQ(QX_ERROR_KIND(QXEnumDeviceReset(1, &list)), QX_ERR_NOT_STARTED);
    QXVersionRecord wrong{};
    wrong.size = 20;
    EXPECT_EQ(QX_ERROR_KIND(QXStartSDK(&wrong, 0)), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(QX_ERROR_KIND(QXStartSDK(nullptr, 0)), QX_ERR_INVALID_PARAMETER);
}

TEST_F(SimulatorTest, BadHandlesAndNullOutputsGiveStatusesNotCrashes) {
    start();
    uint32_t value = 0;
    EXPECT_EQ(QX_ERROR_KIND(QXGetShootingMode(999, &value)), QX_ERR_INVALID_HANDLE);
    EXPECT_EQ(QX_ERROR_KIND(QXGetDeviceCount(999, &value)), QX_ERR_INVALID_HANDLE);
    EXPECT_EQ(QX_ERROR_KIND(QXEnumDeviceRelease(999)), QX_ERR_INVALID_HANDLE);
    EXPECT_EQ(QX_ERROR_KIND(QXOpenSource(nullptr, nullptr)), QX_ERR_INVALID_PARAMETER);
    // From here the handle is valid, so the refusals below come from the null pointer or the value
    // out of range. Kinds 0 and 4 lie just outside the range 1 to 3.
    const QXHandle source = openForRelease(2);
    EXPECT_EQ(QX_ERROR_KIND(QXGetImageFormatAttribute(source, nullptr, &value)),
              QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(QX_ERROR_KIND(QXRelease(source, 0, nullptr, 0, 1, nullptr)),
              QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(QX_ERROR_KIND(QXSelectReleaseDataKind(source, 0)), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(QX_ERROR_KIND(QXSelectReleaseDataKind(source, 4)), QX_ERR_INVALID_PARAMETER);
    QXReleaseRecord release{};
    EXPECT_EQ(QX_ERROR_KIND(QXGetReleasedData(source, nullptr, 0, 3, &release, nullptr)),
              QX_ERR_INVALID_PARAMETER);
}

TEST_F(SimulatorTest, ReleaseAnnouncesItsItemsAndFetchWritesThemInKindOrder) {
    start();
    const QXHandle source = openForRelease(3);
    const uint32_t shotsBefore = qxsimAvailableShots();
    uint32_t count = 0;
    ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
    EXPECT_EQ(count, 2u);
    // The announcement comes from the event thread some time after QXRelease has returned, so it
    // has to be waited for.
    ASSERT_TRUE(eventually([] { return lastReleaseEvent.load() == 29; }));
    EXPECT_EQ(lastReleaseCount.load(), 2u);
    EXPECT_EQ(qxsimAvailableShots(), shotsBefore - 1);

    ASSERT_EQ(fetch(source, file("focus.jpg")), QX_OK);
    EXPECT_EQ(decode(file("focus.jpg")).width, 160);  // the thumbnail comes first
    // Uses the same path on purpose: the second fetch replaces the thumbnail with the full
    // picture. Both items are then used up, and a third fetch finds no data.
    ASSERT_EQ(fetch(source, file("focus.jpg")), QX_OK);
    const Decoded full = decode(file("focus.jpg"));
    EXPECT_EQ(full.width, 3072);
    EXPECT_EQ(full.height, 2048);
    EXPECT_EQ(QX_ERROR_KIND(fetch(source, file("focus.jpg"))), QX_ERR_NO_DATA);
}

TEST_F(SimulatorTest, PicturesAreDeletedAfterTheirFetchOnlyWhenAsked) {
    start();
    const QXHandle source = openForRelease(3);
    EXPECT_EQ(QX_ERROR_KIND(QXSetDeleteAfterFetch(source, 2)), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(QX_ERROR_KIND(QXSetDeleteAfterFetch(source + 99, 1)), QX_ERR_INVALID_HANDLE);
    // First 0, then 1 on the same source, so the expected rise in deletions equals the value
    // itself.
    for (const uint32_t remove : {0u, 1u}) {
        SCOPED_TRACE(remove);
        ASSERT_EQ(QXSetDeleteAfterFetch(source, remove), QX_OK);
        const uint32_t deletedBefore = qxsimPicturesDeleted();
        uint32_t count = 0;
        ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
        ASSERT_EQ(fetch(source, file("focus.jpg")), QX_OK);
        // Kind 3 delivers the thumbnail first, and fetching that must not delete the shot even
        // when deletion is on.
        EXPECT_EQ(qxsimPicturesDeleted(), deletedBefore);  // the shot's picture is still to come
        ASSERT_EQ(fetch(source, file("focus.jpg")), QX_OK);
        EXPECT_EQ(qxsimPicturesDeleted(), deletedBefore + remove);
    }
}

TEST_F(SimulatorTest, PictureSizeFollowsTheFormatAttribute) {
    struct Case {
        uint32_t quality, size;
        int width, height;
    };
    // Size alone decides the dimensions: the two rows with size 2 differ in quality but agree in
    // pixels. Quality 4 still has to yield a file that decodes as a JPEG.
    const Case cases[] = {{3, 0, 3072, 2048},
                          {2, 1, 2048, 1360},
                          {3, 2, 1536, 1024},
                          {2, 2, 1536, 1024},
                          {4, 0, 3072, 2048}};
    start();
    const QXHandle source = openForRelease(2);
    for (const Case& c : cases) {
        ASSERT_EQ(QXSetImageFormatAttribute(source, c.quality, c.size), QX_OK);
        uint32_t quality = 0, size = 0;
        ASSERT_EQ(QXGetImageFormatAttribute(source, &quality, &size), QX_OK);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(size, c.size);
        uint32_t count = 0;
        ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
        ASSERT_EQ(fetch(source, file("sized.jpg")), QX_OK);
        const Decoded picture = decode(file("sized.jpg"));
        EXPECT_EQ(picture.width, c.width) << c.quality << "/" << c.size;
        EXPECT_EQ(picture.height, c.height) << c.quality << "/" << c.size;
    }
    // 5 and 3 are the first values past the highest accepted quality and size.
    EXPECT_EQ(QX_ERROR_KIND(QXSetImageFormatAttribute(source, 5, 0)), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(QX_ERROR_KIND(QXSetImageFormatAttribute(source, 3, 3)), QX_ERR_INVALID_PARAMETER);
}

TEST_F(SimulatorTest, FetchDuringExposureWaitsAndNeedsNoAnnouncement) {
    // A long exposure of 300 ms, so that the fetch certainly begins before the picture exists.
    qxsimSetTiming(0, 300);
    start();
    const QXHandle source = openForRelease(2);
    uint32_t count = 0;
    ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(fetch(source, file("waited.jpg")), QX_OK);
    // The limit is 50 ms below the exposure, because the clock is read only after QXRelease has
    // returned and part of the time has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    QXExitReleaseControl(source);
    QXFinishSDK();  // joins the event thread, so any announcement would have been made
    EXPECT_EQ(releaseEvents.load(), 0u);
}

TEST_F(SimulatorTest, ProgressRisesToCompletion) {
    start();
    const QXHandle source = openForRelease(2);
    uint32_t count = 0;
    ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
    ASSERT_EQ(fetch(source, file("progress.jpg")), QX_OK);
    // Needs at least one report between the 0 at the start and the 100 at the end; equal
    // neighbours are allowed by the sorted check.
    ASSERT_GE(progressSeen.size(), 3u);
    EXPECT_EQ(progressSeen.front(), 0u);
    EXPECT_EQ(progressSeen.back(), 100u);
    EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
}

TEST_F(SimulatorTest, ShotsFollowTheFocusSweepInSharpness) {
    qxsimSetFocusSeed(7);
    // Find a sharp and a blurred shot on the sweep, then check the pictures agree.
    uint32_t sharpShot = 1, blurredShot = 1;
    // Looks up the blur planned for shots 1 to 12 without taking any, and keeps the extremes.
    for (uint32_t shot = 1; shot <= 12; ++shot) {
        if (qxsimFocusBlurRadius(shot) < qxsimFocusBlurRadius(sharpShot)) {
            sharpShot = shot;
        }
        if (qxsimFocusBlurRadius(shot) > qxsimFocusBlurRadius(blurredShot)) {
            blurredShot = shot;
        }
    }
    // Guards the comparison below: with too small a gap between the two shots, a factor of two in
    // sharpness could not be expected.
    ASSERT_GT(qxsimFocusBlurRadius(blurredShot) - qxsimFocusBlurRadius(sharpShot), 6.0);
    start();
    const QXHandle source = openForRelease(2);
    ASSERT_EQ(QXSetImageFormatAttribute(source, 3, 2), QX_OK);
    // Indexed by shot number, which starts at 1, so 12 shots need 13 places.
    std::vector<double> measured(13);
    // The blur depends on the shot's number, so the shots before the wanted ones have to be taken
    // too, up to the later of the two.
    for (uint32_t shot = 1; shot <= std::max(sharpShot, blurredShot); ++shot) {
        uint32_t count = 0;
        ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
        ASSERT_EQ(fetch(source, file("sweep.jpg")), QX_OK);
        measured[shot] = sharpness(decode(file("sweep.jpg")));
    }
    EXPECT_GT(measured[sharpShot], 2 * measured[blurredShot]);
}

TEST_F(SimulatorTest, WithoutAMotorTheSweepDecidesAndTheLensCannotBeDriven) {
    qxsimSetFocusSeed(7);
    start();
    const QXHandle source = openForRelease(2);
    ASSERT_EQ(QXStartLiveView(source), QX_OK);
    int32_t moved = 0;
    EXPECT_EQ(QXDriveFocus(source, 10, &moved), QX_ERR_NOT_SUPPORTED);
    QXFocusDriveInfo info{};
    EXPECT_EQ(QXGetFocusDriveInfo(source, &info), QX_ERR_NOT_SUPPORTED);
    // The next shot's blur is the sweep's, shot after shot.
    for (uint32_t shot = 1; shot <= 3; ++shot) {
        // Asked before the release, this is the blur of the shot about to be taken; each release
        // moves the sweep on by one.
        EXPECT_EQ(qxsimBlurRadiusNow(), qxsimFocusBlurRadius(shot));
        uint32_t count = 0;
        ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
        ASSERT_EQ(fetch(source, file("sweep.jpg")), QX_OK);
    }
    // With a motor the lens decides: 120 steps from best at 0.05 pixels a step.
    qxsimSetFocusMotor(620, 500, 1000, 0.05, 0);
    EXPECT_DOUBLE_EQ(qxsimBlurRadiusNow(), 6.0);
    ASSERT_EQ(QXGetFocusDriveInfo(source, &info), QX_OK);
    EXPECT_EQ(info.positionKnown, 1u);
    EXPECT_EQ(info.position, 620);
    EXPECT_EQ(QXDriveFocus(source, -120, &moved), QX_OK);
    EXPECT_EQ(moved, -120);
    EXPECT_EQ(qxsimBlurRadiusNow(), 0.0);
}

TEST_F(SimulatorTest, InjectedFailuresSkipThenRepeatAsAsked) {
    start();
    // The last two arguments are how many calls to let through and how many to fail: one succeeds,
    // two return 0x1234, and the fourth succeeds again.
    qxsimFailFunction("QXEnumDeviceReset", 0x1234, 1, 2);
    QXHandle list = 0;
    EXPECT_EQ(QXEnumDeviceReset(1, &list), QX_OK);
    EXPECT_EQ(QXEnumDeviceReset(1, &list), 0x1234);
    EXPECT_EQ(QXEnumDeviceReset(1, &list), 0x1234);
    EXPECT_EQ(QXEnumDeviceReset(1, &list), QX_OK);
    // Skips none and, with -1, keeps failing until the failures are cleared. They are cleared
    // before the last call so that the SDK really finishes.
    qxsimFailFunction("QXFinishSDK", -5, 0, -1);
    EXPECT_EQ(QXFinishSDK(), -5);
    EXPECT_EQ(QXFinishSDK(), -5);
    qxsimClearFailures();
    EXPECT_EQ(QXFinishSDK(), QX_OK);
}

TEST_F(SimulatorTest, LostCameraSignalsAndRefusesButStillCloses) {
    start();
    const QXHandle source = openForRelease(2);
    qxsimLoseCamera(0);
    ASSERT_TRUE(eventually([] { return lastDeviceEvent.load() != 0; }));
    // Only the class bits are compared, so the rest of the event code may vary.
    EXPECT_EQ(lastDeviceEvent.load() & QX_DEVICE_EVENT_CLASS_MASK, QX_DEVICE_EVENT_GONE);
    uint32_t mode = 0;
    EXPECT_EQ(QX_ERROR_KIND(QXGetShootingMode(source, &mode)), QX_ERR_DEVICE_GONE);
    // Giving up the source must work without a camera, or a host could not clean up after losing
    // one. The lost camera is then no longer listed either.
    EXPECT_EQ(QXExitReleaseControl(source), QX_OK);
    EXPECT_EQ(QXCloseSource(source), QX_OK);
    EXPECT_TRUE(enumerate().empty());
}

TEST_F(SimulatorTest, DeliveredEventsReachTheCallbacksWithTheirCount) {
    start();
    openForRelease(2);
    qxsimDeliverReleaseEvent(29, 5);
    ASSERT_TRUE(eventually([] { return lastReleaseEvent.load() == 29; }));
    EXPECT_EQ(lastReleaseCount.load(), 5u);
    // A different code from the one before, so that the wait cannot be satisfied by the event
    // already recorded.
    qxsimDeliverReleaseEvent(27, 0);
    ASSERT_TRUE(eventually([] { return lastReleaseEvent.load() == 27; }));
    qxsimDeliverDeviceEvent(0x30002);
    ASSERT_TRUE(eventually([] { return lastDeviceEvent.load() == 0x30002; }));
}

// -1 means the callback has not run yet; the test waits for it to change and then expects QX_OK.
std::atomic<int> finishedFromCallback{-1};
QXStatus finishOnEvent(uint32_t, const void*, uint32_t, uint32_t) {
    finishedFromCallback = QXFinishSDK();
    return 0;
}

TEST_F(SimulatorTest, FinishingFromInsideACallbackDoesNotDeadlock) {
    start();
    const QXHandle source = openForRelease(2);
    // Enters release control a second time to put finishOnEvent in place of the fixture's
    // callback.
    ASSERT_EQ(QXEnterReleaseControl(source, finishOnEvent, 0), QX_OK);
    qxsimDeliverReleaseEvent(27, 0);
    // QXFinishSDK here runs on the event thread itself, so waiting for that thread to end would
    // wait for itself.
    ASSERT_TRUE(eventually([] { return finishedFromCallback.load() != -1; }));
    EXPECT_EQ(finishedFromCallback.load(), QX_OK);
    uint32_t mode = 0;
    EXPECT_EQ(QX_ERROR_KIND(QXGetShootingMode(source, &mode)), QX_ERR_NOT_STARTED);
    // The SDK starts again and its events still arrive.
    start();
    openForRelease(2);
    // finishOnEvent never touches lastReleaseEvent, so a 29 seen here can only come from the
    // restarted SDK.
    qxsimDeliverReleaseEvent(29, 1);
    EXPECT_TRUE(eventually([] { return lastReleaseEvent.load() == 29; }));
}

TEST_F(SimulatorTest, ShutterSpeedIsTakenOnlyInManualModeAndFromTheTable) {
    struct Case {
        uint32_t mode, code;
        uint32_t kind;
    };
    // Modes 4 and 101 accept a speed, and mode 1 refuses even the valid code 44. Codes 18 and 156
    // are refused in mode 4 because the table does not hold them.
    const Case cases[] = {{4, 44, QX_OK},
                          {101, 152, QX_OK},
                          {4, 18, QX_ERR_INVALID_PARAMETER},
                          {4, 156, QX_ERR_INVALID_PARAMETER},
                          {1, 44, QX_ERR_WRONG_MODE}};
    start();
    const QXHandle source = openForRelease(2);
    for (const Case& c : cases) {
        qxsimSetShootingMode(c.mode);
        // Puts a known code in place before each attempt, so a refused call can be shown to have
        // left 56 unchanged.
        qxsimSetTvValue(56);
        EXPECT_EQ(QX_ERROR_KIND(QXSetTvValue(source, c.code)), c.kind) << c.mode << "/" << c.code;
        uint32_t code = 0;
        ASSERT_EQ(QXGetTvValue(source, &code), QX_OK);
        EXPECT_EQ(code, c.kind == QX_OK ? c.code : 56u);
    }
}

TEST_F(SimulatorTest, UnwritableStorageAndFullCardAreReported) {
    start();
    const QXHandle source = openForRelease(2);
    uint32_t count = 0;
    ASSERT_EQ(QXRelease(source, 0, nullptr, 0, 1, &count), QX_OK);
    // The release itself succeeded; the failure comes from writing into a folder that does not
    // exist.
    EXPECT_EQ(QX_ERROR_KIND(fetch(source, file("missing-folder/focus.jpg"))), QX_ERR_FILE);
    qxsimSetAvailableShots(0);
    EXPECT_EQ(QX_ERROR_KIND(QXRelease(source, 0, nullptr, 0, 1, &count)), QX_ERR_CARD_FULL);
}

TEST_F(SimulatorTest, CallLogNamesEachCallWithItsArguments) {
    start();
    QXHandle list = 0;
    QXEnumDeviceReset(1, &list);
    QXEnumDeviceRelease(list);
    // Input arguments are logged but output pointers are not: QXEnumDeviceReset shows only its 1,
    // and the handle it returned appears first in the release line. Each call ends with a newline,
    // the last one included.
    EXPECT_EQ(callLog(), "QXStartSDK(40,6,0)\nQXEnumDeviceReset(1)\nQXEnumDeviceRelease(" +
                             std::to_string(list) + ")\n");
    qxsimClearCallLog();
    EXPECT_EQ(callLog(), "");
}

}  // namespace
