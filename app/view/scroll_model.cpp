/*
 * Keeps the scroll geometry of a picture behind a viewport, in twips: two bars with their values,
 * and the picture's offset. setPicture works out the bar ranges and returns to the origin, after
 * which restorePosition can put a saved offset back. Pans, pages and jumps to an edge or the
 * middle go through setHValue and setVValue, which clamp the value and move the picture the
 * opposite way.
 */
#include "view/scroll_model.h"

#include "view/rounding.h"

#include <algorithm>

namespace sharpline {

ScrollModel::ScrollModel()
    : control_(5520, 4305),
      vsRect_(5160, 0, 255, 3855),
      hsRect_(0, 3840, 5055, 255),
      cornerRect_(5160, 3840, 255, 255),
      // Starts at the origin so that a position read before the first picture restores to (0, 0).
      element_(0, 0, 4335, 2775) {}

// Both bars go to their edges first, since each one's length ends where the other begins: with
// bars 255 thick, a control of 6000 by 5000 puts them at 5745 and 4745. The bar ranges stay as
// setPicture last set them.
void ScrollModel::resize(QSize controlTwips) {
    control_ = controlTwips;
    vsRect_.moveLeft(control_.width() - vsRect_.width());
    hsRect_.moveTop(control_.height() - hsRect_.height());
    vsRect_.setHeight(std::max(0, hsRect_.top()));
    hsRect_.setWidth(std::max(0, vsRect_.left()));
    cornerRect_.moveTopLeft({vsRect_.left(), hsRect_.top()});
    // The picture keeps its full extent: the viewport clips it, the element box does not.
}

void ScrollModel::rangeFor(ScrollBarState& bar, int picture, int viewport) {
    if (picture > viewport) {
        bar.enabled = true;
        bar.minimum = 0;
        // A quarter of the overhang: 6 twips give 1.5, rounded to 2, and 10 give 2.5, also rounded
        // to 2.
        bar.maximum =
            static_cast<int>(quarterToEven(static_cast<std::int64_t>(picture) - viewport));
    } else {
        // A picture that fits needs no scrolling; an empty range keeps the position buttons from
        // pushing it out of sight.
        bar.enabled = false;
        bar.minimum = 0;
        bar.maximum = 0;
    }
}

void ScrollModel::setPicture(QSize pictureTwips) {
    // The origin is set here because setVValue and setHValue return early when their bar is
    // already at 0.
    element_ = QRect(QPoint(0, 0), pictureTwips);
    rangeFor(vs_, pictureTwips.height(), vsRect_.height());
    setVValue(0);
    rangeFor(hs_, pictureTwips.width(), hsRect_.width());
    setHValue(0);
}

// Offsets are zero or negative, so the bar's limits change sign and swap places. The division
// drops the remainder: an offset between two units stays exact in the picture, while the bar shows
// the unit nearer the origin.
int ScrollModel::restoreOn(ScrollBarState& bar, int position) {
    const int clamped = std::clamp(position, -kUnitTwips * bar.maximum, -kUnitTwips * bar.minimum);
    bar.value = std::clamp(-clamped / kUnitTwips, bar.minimum, bar.maximum);
    return clamped;
}

void ScrollModel::restorePosition(int hpos, int vpos) {
    element_.moveLeft(restoreOn(hs_, hpos));
    element_.moveTop(restoreOn(vs_, vpos));
}

void ScrollModel::setVValue(int value) {
    value = std::clamp(value, vs_.minimum, vs_.maximum);
    if (value == vs_.value) {
        return;
    }
    vs_.value = value;
    element_.moveTop(-kUnitTwips * value);
}

void ScrollModel::setHValue(int value) {
    value = std::clamp(value, hs_.minimum, hs_.maximum);
    if (value == hs_.value) {
        return;
    }
    hs_.value = value;
    element_.moveLeft(-kUnitTwips * value);
}

// Positive pixels raise the bar values and so shift the picture left and up; the setters stop it
// at the ends.
void ScrollModel::panBy(QPoint pixels) {
    // Pixels to bar units, rounded half to even like every other position here.
    const auto units = [](int px) {
        return static_cast<int>(quarterToEven(static_cast<std::int64_t>(px) * kTwipsPerPixel));
    };
    setHValue(hs_.value + units(pixels.x()));
    setVValue(vs_.value + units(pixels.y()));
}

void ScrollModel::pageBy(int across, int down) {
    const QSize view = viewport();
    setHValue(hs_.value + across * (view.width() / kUnitTwips));
    setVValue(vs_.value + down * (view.height() / kUnitTwips));
}

int ScrollModel::middle(const ScrollBarState& bar) {
    // A maximum of 5 gives 2, and one of 7 gives 4.
    return static_cast<int>(halveToEven(static_cast<std::int64_t>(bar.maximum) - bar.minimum));
}

int ScrollModel::valueAt(const ScrollBarState& bar, End end) {
    switch (end) {
        case End::Minimum:
            return bar.minimum;
        case End::Middle:
            return middle(bar);
        case End::Maximum:
            break;
    }
    return bar.maximum;
}

// Vertical comes first, unlike x and y: TopRight passes Minimum, then Maximum.
void ScrollModel::moveTo(End vertical, End horizontal) {
    setVValue(valueAt(vs_, vertical));
    setHValue(valueAt(hs_, horizontal));
}

void ScrollModel::centreImage() {
    moveTo(End::Middle, End::Middle);
}
void ScrollModel::BottomRight() {
    moveTo(End::Maximum, End::Maximum);
}
void ScrollModel::TopLeft() {
    moveTo(End::Minimum, End::Minimum);
}
void ScrollModel::TopRight() {
    moveTo(End::Minimum, End::Maximum);
}
void ScrollModel::BottomLeft() {
    moveTo(End::Maximum, End::Minimum);
}
void ScrollModel::CentreLeft() {
    moveTo(End::Middle, End::Minimum);
}
void ScrollModel::CentreRight() {
    moveTo(End::Middle, End::Maximum);
}

}  // namespace sharpline
