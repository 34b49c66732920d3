/*
 * Moves the lens and judges sharpness from live frames. Each drive notes when it returned, and
 * measure then drops frames taken before that moment plus the settle time, so a reading holds no
 * picture of a moving lens. The stop time, the last sequence number and the byte buffer carry over
 * from one call to the next. Nothing here locks, so the calls must come from one thread at a time.
 */
#include "camera/live_focus_rig.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace sharpline {
namespace {

constexpr uint32_t kFrameWaitMs = 2000;
// A camera that brings no usable frame within this long after the settle time has failed.
constexpr uint64_t kMostWaitPerFrameMicroseconds = 3'000'000;

uint64_t nowMicroseconds() {
    // The frames' clock is the monotonic one, which steady_clock is on Linux.
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

QRect pictureAreaOf(const QRectF& share, const QSize& size) {
    // Corners round down and sizes round up: a left of 0.25 and a width of 0.5 on 101 pixels give
    // 25 (from 25.25) and 51 (from 50.5).
    const QRect area(int(std::floor(share.left() * size.width())),
                     int(std::floor(share.top() * size.height())),
                     int(std::ceil(share.width() * size.width())),
                     int(std::ceil(share.height() * size.height())));
    // Rounding up can reach past the edge, so the overhang is cut off. A share wholly outside the
    // picture gives an empty rectangle.
    return area.intersected(QRect(QPoint(0, 0), size));
}

std::string focusDriveProblem(QXStatus status) {
    switch (status) {
        case QX_ERR_DEVICE_GONE:
            return "Camera is no longer available.";
        case QX_ERR_NOT_IN_LIVE_VIEW:
            return "The camera is not in live view: start Live View first.";
        case QX_ERR_BUSY:
            return "The lens is still moving: wait for it to stop.";
        case QX_ERR_NOT_SUPPORTED:
            return "This camera cannot drive its lens.";
        case QX_ERR_TIMEOUT:
            return "The camera did not answer in time.";
        default:
            break;
    }
    char text[96];
    std::snprintf(text, sizeof text, "The camera refused to move the lens. 0x%X", unsigned(status));
    return text;
}

LiveFocusRig::LiveFocusRig(LiveFeed::FetchFrame fetch, DriveFocus drive, FigureKind kind,
                           QRectF area, Shoot shoot)
    : fetch_(std::move(fetch)),
      drive_(std::move(drive)),
      kind_(kind),
      area_(area),
      shoot_(std::move(shoot)) {}

DriveOutcome LiveFocusRig::drive(int32_t steps) {
    int32_t moved = 0;
    const QXStatus status = drive_(steps, &moved);
    // Stamped after the call returns and whatever the status, because a drive that failed may
    // still have moved the lens part of the way.
    stoppedAt_ = nowMicroseconds();
    switch (status) {
        case QX_OK:
            return {DriveEnd::Moved, moved, {}};
        case QX_ERR_AT_LIMIT:
            return {DriveEnd::EndOfTravel, moved, {}};
        case QX_ERR_STEP_TOO_SMALL:
            return {DriveEnd::StepTooSmall, 0, {}};
        default:
            return {DriveEnd::Failed, moved, focusDriveProblem(status)};
    }
}

std::optional<FocusReading> LiveFocusRig::measure(int frames, std::chrono::milliseconds settle,
                                                  std::string* error) {
    // Milliseconds to microseconds: a settle of 200 adds 200,000. Before the first drive
    // stoppedAt_ is 0, so only the settle time itself is asked for.
    const uint64_t since = stoppedAt_ + uint64_t(settle.count()) * 1000;
    std::vector<double> values;
    int measured = 0;
    // Counted from the end of settling if that is still ahead, so settling does not use up the
    // allowance: 5 frames get 15 seconds. The limit is checked between fetches, so the last one
    // may overrun it.
    const uint64_t giveUp =
        std::max(since, nowMicroseconds()) + uint64_t(frames) * kMostWaitPerFrameMicroseconds;
    while (measured < frames && nowMicroseconds() < giveUp) {
        if (bytes_.empty()) {
            bytes_.resize(1u << 20);
        }
        QXLiveFrameInfo info{};
        const QXStatus status = fetch_(lastSequence_, kFrameWaitMs, bytes_, info);
        // lastSequence_ is unchanged here, so the retry asks for a frame after the same one. If
        // the reported size would not enlarge the buffer, the status counts as a failure below
        // instead of looping.
        if (status == QX_ERR_BUFFER_TOO_SMALL && info.size > bytes_.size()) {
            bytes_.resize(info.size);
            continue;
        }
        if (status == QX_ERR_NO_DATA) {
            continue;
        }
        if (status != QX_OK) {
            *error = focusDriveProblem(status);
            return std::nullopt;
        }
        // Advanced before the frame is judged, so one that is too early or does not decode is not
        // asked for again.
        lastSequence_ = info.sequence;
        if (info.timeMicroseconds < since) {
            continue;  // taken while the lens was still moving or settling
        }
        QImage frame;
        if (info.size > bytes_.size() ||
            !frame.loadFromData(bytes_.data(), int(info.size), "JPEG")) {
            ++undecodable_;
            continue;
        }
        // Counted even when the frame yields no figure: the half test below needs the number of
        // frames looked at.
        ++measured;
        if (const std::optional<double> value =
                measureFocus(frame, pictureAreaOf(area_, frame.size())).value(kind_)) {
            values.push_back(*value);
        }
    }
    if (measured < frames) {
        *error = "The camera sent no live frames to measure.";
        return std::nullopt;
    }
    FocusReading reading;
    reading.frames = measured;
    // Stars in fewer than half the frames: nothing to measure here.
    if (values.empty() || int(values.size()) * 2 < measured) {
        return reading;
    }
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    const double mean = sum / double(values.size());
    double squares = 0;
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    const double n = double(values.size());
    reading.value = mean;
    // The standard error of the mean: values 2, 4 and 6 give squares of 8, then 8 / 2 / 3 = 1.33
    // and a spread of about 1.15. A single value would divide by zero, so it gets 0.
    reading.spread = n > 1 ? std::sqrt(squares / (n - 1) / n) : 0;
    return reading;
}

std::optional<std::vector<unsigned char>> LiveFocusRig::shoot(std::string* error) {
    if (!shoot_) {
        *error = "Shots cannot be taken here.";
        return std::nullopt;
    }
    return shoot_(error);
}

}  // namespace sharpline
