/*
 * Answers a vendor's live-view and focus-drive operations for the simulated camera. Operations
 * enter through answer(), which first lets a finished lens move arrive and then acts on the code.
 * A drive is only planned at first; the real lens moves once its time has passed, and the host
 * polls DeviceReady for the outcome. Still pictures take their blur from the same lens through a
 * callback given to the model. The dialect's mutex may be held while calling the model, so the
 * model must not hold its own when it calls back.
 */
#include "nikon_dialect.h"

#include "ptp_codes.h"
#include "scene/jpeg_file.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ptpcam {
namespace {

constexpr int kLiveQuality = 80;
constexpr auto kLiveViewStartBusy = std::chrono::milliseconds(30);

// The lens's travel in steps: a single move of libgphoto2's widget (up to 32767) is accepted.
qxlens::LensSettings defaultLens() {
    qxlens::LensSettings lens;
    lens.maxStep = 32767;
    return lens;
}

// Writes the highest byte first: 6000 is 0x1770, so two bytes give 0x17, then 0x70. The buffer
// must already reach past the last byte written.
void putBigEndian(std::vector<uint8_t>& out, size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
}

// Looks only at pairs lying wholly within the first `end` bytes, so the JPEG's own marker right
// after the header does not count.
bool holdsStartOfImage(const std::vector<uint8_t>& bytes, size_t end) {
    for (size_t i = 0; i + 1 < end; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8) {
            return true;
        }
    }
    return false;
}

}  // namespace

NikonDialect::NikonDialect(CameraModel& model)
    : model_(model), lens_(defaultLens()), readyCode_(rc::kOk) {
    CameraModel::VendorExtension extension;
    extension.id = nikon::kVendorExtension;
    extension.model = kModel;
    extension.operations = {nikon::kDeviceReady, nikon::kStartLiveView, nikon::kEndLiveView,
                            nikon::kGetLiveViewImg, nikon::kMfDrive};
    extension.properties = {
        Property{nikon::kLiveViewStatus, datatype::kUint8, {0, {}}, {0, {}}, {{0, {}}, {1, {}}}}};
    // The model keeps this callback with a raw pointer to the dialect, so the dialect must outlive
    // the last capture.
    extension.blurRadius = [this] { return blurRadius(); };
    model_.setVendorExtension(std::move(extension));
}

// Until the deadline lens_ still holds the position from before the move, so blur and position
// change in one jump on arrival.
void NikonDialect::settle() {
    if (moving_ && Clock::now() >= busyUntil_) {
        lens_.drive(*moving_);
        moving_.reset();
    }
}

std::optional<DialectAnswer> NikonDialect::answer(uint16_t code,
                                                  const std::vector<uint32_t>& params) {
    std::unique_lock lock(mutex_);
    settle();
    switch (code) {
        case nikon::kStartLiveView:
            // Starting again while live view runs succeeds and changes nothing.
            if (!live_) {
                live_ = true;
                // The later deadline is kept because settle() uses it too: with 500 ms of a move
                // left, the 30 ms start-up must not make the lens arrive early.
                busyUntil_ = std::max(busyUntil_, Clock::now() + kLiveViewStartBusy);
                model_.setProperty(nikon::kLiveViewStatus, {1, {}});
            }
            return DialectAnswer{rc::kOk};
        case nikon::kEndLiveView:
            if (!live_) {
                return DialectAnswer{nikon::kNotLiveView};
            }
            live_ = false;
            model_.setProperty(nikon::kLiveViewStatus, {0, {}});
            return DialectAnswer{rc::kOk};
        case nikon::kDeviceReady: {
            if (Clock::now() < busyUntil_) {
                return DialectAnswer{rc::kDeviceBusy};
            }
            // The outcome of a drive is reported once; the next poll gets plain OK.
            const uint16_t ready = readyCode_;
            readyCode_ = rc::kOk;
            return DialectAnswer{ready};
        }
        case nikon::kMfDrive:
            return driveLens(params);
        case nikon::kGetLiveViewImg:
            if (!live_) {
                return DialectAnswer{nikon::kNotLiveView};
            }
            // liveViewFrame() locks the same non-recursive mutex itself, so it must be free here.
            // driveLens() instead relies on the lock held by this method.
            lock.unlock();
            return liveViewFrame();
        default:
            return std::nullopt;
    }
}

DialectAnswer NikonDialect::driveLens(const std::vector<uint32_t>& params) {
    if (!live_) {
        return {nikon::kNotLiveView};
    }
    // Only one move can be pending, as moving_ and busyUntil_ describe a single one.
    if (moving_) {
        return {rc::kDeviceBusy};
    }
    // Expects a direction and a step count. The upper limit keeps the count, and its negative,
    // within int32_t.
    if (params.size() < 2 ||
        (params[0] != nikon::kDirectionNear && params[0] != nikon::kDirectionFar) ||
        params[1] > 0x7FFFFFFFu) {
        return {rc::kParameterNotSupported};
    }
    const int32_t size = static_cast<int32_t>(params[1]);
    // Near is negative: {1, 500} becomes -500 and {2, 500} becomes 500.
    const int32_t steps = params[0] == nikon::kDirectionNear ? -size : size;
    // The operation is accepted at once; DeviceReady is busy while the lens moves, then tells
    // how the move ended.
    qxlens::LensModel trial = lens_;
    const qxlens::DriveResult planned = trial.drive(steps);
    if (planned.outcome == qxlens::DriveOutcome::TooLarge) {
        return {rc::kParameterNotSupported};
    }
    // Nothing is scheduled for a move that is too small. The operation still succeeds, and
    // DeviceReady carries the complaint.
    if (planned.outcome == qxlens::DriveOutcome::TooSmall) {
        readyCode_ = nikon::kMfDriveStepInsufficiency;
        return {rc::kOk};
    }
    readyCode_ =
        planned.outcome == qxlens::DriveOutcome::AtLimit ? nikon::kMfDriveStepEnd : rc::kOk;
    moving_ = steps;
    // The time counts the steps actually made, not those asked for: 100 steps at the defaults take
    // 2 + 100 * 0.2 = 22 ms.
    busyUntil_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double, std::milli>(
                                        settleMs_ + std::abs(planned.moved) * msPerStep_));
    return {rc::kOk};
}

DialectAnswer NikonDialect::liveViewFrame() {
    std::unique_lock lock(mutex_);
    // The sensor's pace: the next frame is not there before its time.
    const Clock::time_point due = nextFrame_;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / liveRate_));
    // The next slot is claimed before sleeping, so a second caller waits for a later frame. Taking
    // the later of due and now stops a pause from saving up frames: at 30 per second, a request
    // after a long gap is served at once and the next is due about 33 ms later.
    nextFrame_ = std::max(due, Clock::now()) + period;
    if (due > Clock::now()) {
        // Other operations, such as a drive or a DeviceReady poll, can go on during the wait.
        lock.unlock();
        std::this_thread::sleep_until(due);
        lock.lock();
    }
    const double blur = lens_.blurRadius();
    const int32_t position = lens_.motorPosition();
    // The picture depends only on the blur, so it is rendered again only when that changes. The
    // lens position goes into a fresh header each time.
    if (renderedJpeg_.empty() || blur != renderedBlur_) {
        lock.unlock();
        std::vector<uint8_t> jpeg =
            qxsim::encodeJpeg(qxsim::renderScene(kLiveWidth, kLiveHeight, blur), kLiveQuality);
        lock.lock();
        renderedJpeg_ = std::move(jpeg);
        renderedBlur_ = blur;
    }
    // A failed encoding leaves the cache empty, so the next request tries again.
    if (renderedJpeg_.empty()) {
        return {rc::kGeneralError};
    }
    return {rc::kOk, liveViewImage(renderedJpeg_, kLiveWidth, kLiveHeight, position)};
}

std::vector<uint8_t> NikonDialect::liveViewImage(const std::vector<uint8_t>& jpeg, int width,
                                                 int height, int32_t lensPosition) {
    constexpr uint32_t kSensorWidth = 6000;
    constexpr uint32_t kSensorHeight = 4000;
    size_t padding = 0;
    std::vector<uint8_t> out;
    do {
        // Refilling with zeros each round clears the former header and leaves the padding after
        // the JPEG as zeros.
        out.assign(kLiveViewHeaderSize + jpeg.size() + padding, 0);
        putBigEndian(out, 0, static_cast<uint32_t>(width), 2);
        putBigEndian(out, 2, static_cast<uint32_t>(height), 2);
        putBigEndian(out, 4, kSensorWidth, 2);
        putBigEndian(out, 6, kSensorHeight, 2);
        putBigEndian(out, 8, kSensorWidth, 2);  // the whole sensor is shown
        putBigEndian(out, 10, kSensorHeight, 2);
        putBigEndian(out, 12, kSensorWidth / 2, 2);
        putBigEndian(out, 14, kSensorHeight / 2, 2);
        putBigEndian(out, 16, 600, 2);  // the focus area
        putBigEndian(out, 18, 400, 2);
        putBigEndian(out, 20, kSensorWidth / 2, 2);
        putBigEndian(out, 22, kSensorHeight / 2, 2);
        // The length includes the padding, so each retry changes these bytes. A JPEG of 65496
        // bytes would put FF D8 here; two bytes more give FF DA.
        putBigEndian(out, 24, static_cast<uint32_t>(jpeg.size() + padding), 4);
        // The field is unsigned, so a negative position is sent as 0.
        putBigEndian(out, 28, static_cast<uint32_t>(std::max(0, lensPosition)), 4);
        padding += 2;
    } while (holdsStartOfImage(out, kLiveViewHeaderSize));
    std::copy(jpeg.begin(), jpeg.end(), out.begin() + kLiveViewHeaderSize);
    return out;
}

void NikonDialect::sessionEnded() {
    std::lock_guard lock(mutex_);
    settle();
    if (live_) {
        live_ = false;
        model_.setProperty(nikon::kLiveViewStatus, {0, {}});
    }
}

void NikonDialect::setLens(const qxlens::LensSettings& settings) {
    std::lock_guard lock(mutex_);
    // A pending move was planned for the old lens, so it is dropped rather than applied to the new
    // one.
    lens_ = qxlens::LensModel(settings);
    moving_.reset();
}

void NikonDialect::setLiveViewRate(double framesPerSecond) {
    std::lock_guard lock(mutex_);
    // The lower bound keeps the frame period finite: a rate of 0 becomes 0.1, or one frame every
    // 10 s.
    liveRate_ = std::clamp(framesPerSecond, 0.1, 240.0);
}

void NikonDialect::setDriveTiming(double msPerStep, double settleMs) {
    std::lock_guard lock(mutex_);
    msPerStep_ = std::max(0.0, msPerStep);
    settleMs_ = std::max(0.0, settleMs);
}

// Settling first shows a finished move even if no operation has come in since.
int32_t NikonDialect::opticalPosition() {
    std::lock_guard lock(mutex_);
    settle();
    return lens_.opticalPosition();
}

double NikonDialect::blurRadius() {
    std::lock_guard lock(mutex_);
    settle();
    return lens_.blurRadius();
}

bool NikonDialect::inLiveView() const {
    std::lock_guard lock(mutex_);
    return live_;
}

}  // namespace ptpcam
