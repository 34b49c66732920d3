#pragma once

#include "camera_model.h"
#include "lens/lens_model.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ptpcam {

// The vendor numbers of the live-view dialect.
namespace nikon {
inline constexpr uint32_t kVendorExtension = 0x0000000A;
inline constexpr uint16_t kDeviceReady = 0x90C8;
inline constexpr uint16_t kStartLiveView = 0x9201;
inline constexpr uint16_t kEndLiveView = 0x9202;
inline constexpr uint16_t kGetLiveViewImg = 0x9203;
inline constexpr uint16_t kMfDrive = 0x9204;
inline constexpr uint16_t kLiveViewStatus = 0xD1A2;
inline constexpr uint16_t kNotLiveView = 0xA00B;
inline constexpr uint16_t kMfDriveStepEnd = 0xA00C;
inline constexpr uint16_t kMfDriveStepInsufficiency = 0xA00E;
inline constexpr uint32_t kDirectionNear = 1;
inline constexpr uint32_t kDirectionFar = 2;
}  // namespace nikon

// A vendor operation's answer: its response code and its data phase, if any.
struct DialectAnswer {
    DialectAnswer(uint16_t response) : code(response) {}
    DialectAnswer(uint16_t response, std::vector<uint8_t> bytes)
        : code(response), data(std::move(bytes)), hasData(true) {}
    uint16_t code;
    std::vector<uint8_t> data;
    bool hasData = false;
};

// The test camera as a body of one vendor's family with live view and a driven lens: it
// presents itself through the vendor extension in its device information and answers the
// vendor's live-view and manual-focus operations. The lens model is the simulator's.
class NikonDialect {
  public:
    // The model name: none of libgphoto2's special cases (those go by the first letters).
    static constexpr const char* kModel = "Kelvo LV Test Camera";
    static constexpr size_t kLiveViewHeaderSize = 384;
    static constexpr int kLiveWidth = 1024;
    static constexpr int kLiveHeight = 683;

    // Registers the dialect with `model`, which then reports it and takes its still pictures
    // at the lens's focus.
    explicit NikonDialect(CameraModel& model);

    // The answer to a vendor operation; none for an operation this dialect does not add.
    std::optional<DialectAnswer> answer(uint16_t code, const std::vector<uint32_t>& params);
    // The host went away: live view ends, as on a body whose remote session closed.
    void sessionEnded();

    void setLens(const qxlens::LensSettings& settings);
    // A move takes settleMs plus msPerStep per step made (defaults 2 ms and 0.2 ms).
    void setDriveTiming(double msPerStep, double settleMs);
    // Frames per second the sensor gives (default 30): a frame asked for sooner waits for it.
    void setLiveViewRate(double framesPerSecond);
    int32_t opticalPosition();
    double blurRadius();
    bool inLiveView() const;

    // The data phase of GetLiveViewImg: a big-endian header of kLiveViewHeaderSize bytes, then
    // the JPEG. Zero bytes follow the JPEG's end where the header would otherwise hold the
    // start-of-image marker, so a reader that looks for the JPEG by its markers finds it.
    static std::vector<uint8_t> liveViewImage(const std::vector<uint8_t>& jpeg, int width,
                                              int height, int32_t lensPosition);

  private:
    using Clock = std::chrono::steady_clock;
    // Lets a move whose time is over arrive. Called under the lock.
    void settle();
    DialectAnswer driveLens(const std::vector<uint32_t>& params);
    DialectAnswer liveViewFrame();

    CameraModel& model_;
    mutable std::mutex mutex_;
    qxlens::LensModel lens_;
    bool live_ = false;
    std::optional<int32_t> moving_;  // the steps of the move under way
    Clock::time_point busyUntil_{};
    uint16_t readyCode_;  // what DeviceReady says once the camera is no longer busy
    double msPerStep_ = 0.2;
    double settleMs_ = 2;
    double liveRate_ = 30;
    Clock::time_point nextFrame_{};
    double renderedBlur_ = -1;
    std::vector<uint8_t> renderedJpeg_;
};

}  // namespace ptpcam
