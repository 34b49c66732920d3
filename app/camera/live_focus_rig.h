#pragma once

#include "camera/live_feed.h"
#include "focus/focus_figures.h"
#include "focus/focus_rig.h"

#include <qxsdk/qxsdk.h>

#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sharpline {

// The focus rig of a camera in live view: moves through the SDK's focus drive, measures the figure
// on live frames taken after the lens stopped and settled, and takes shots through the owner's
// release path. Its calls block; it runs on the focusing run's thread, never on the window's.
class LiveFocusRig : public FocusRig {
  public:
    using DriveFocus = std::function<QXStatus(int32_t steps, int32_t* moved)>;
    using Shoot = std::function<std::optional<std::vector<unsigned char>>(std::string* error)>;

    // `area` is the measuring area as a share of the picture (0..1 on both axes), so that it
    // covers the same part of the scene in a live frame as in a shot.
    LiveFocusRig(LiveFeed::FetchFrame fetch, DriveFocus drive, FigureKind kind, QRectF area,
                 Shoot shoot = {});

    DriveOutcome drive(int32_t steps) override;
    std::optional<FocusReading> measure(int frames, std::chrono::milliseconds settle,
                                        std::string* error) override;
    std::optional<std::vector<unsigned char>> shoot(std::string* error) override;

    // Frames that did not decode and were passed over.
    int undecodable() const { return undecodable_; }

  private:
    LiveFeed::FetchFrame fetch_;
    DriveFocus drive_;
    FigureKind kind_;
    QRectF area_;
    Shoot shoot_;
    uint64_t stoppedAt_ = 0;  // when the last move returned, on the frames' clock
    uint32_t lastSequence_ = 0;
    std::vector<uint8_t> bytes_;
    int undecodable_ = 0;
};

// The pixels of a picture of `size` that `share` (0..1 on both axes) covers.
QRect pictureAreaOf(const QRectF& share, const QSize& size);

// What a focus drive status means for the user, as one sentence.
std::string focusDriveProblem(QXStatus status);

}  // namespace sharpline
