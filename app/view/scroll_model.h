#pragma once

#include <QRect>
#include <QSize>

namespace sharpline {

inline constexpr int kTwipsPerPixel = 15;

struct ScrollBarState {
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    bool enabled = false;
};

// Geometry and scroll arithmetic of the picture view, in twips. The view is a picture element
// behind a viewport bounded by a vertical bar on the right and a horizontal bar at the bottom; one
// scroll unit moves the picture by 4 twips.
class ScrollModel {
  public:
    static constexpr int kUnitTwips = 4;
    static constexpr int kSmallChange = 5;
    static constexpr int kLargeChange = 20;

    ScrollModel();

    // The control's own size changed: bars and corner box follow the right and bottom edges.
    void resize(QSize controlTwips);
    // A new picture: placed at the top-left corner, bars enabled and ranged by its overhang.
    void setPicture(QSize pictureTwips);

    int getVPosition() const { return element_.y(); }
    int getHPosition() const { return element_.x(); }
    void setHPosition(int hpos) { element_.moveLeft(hpos); }
    void setVPosition(int vpos) { element_.moveTop(vpos); }

    // Puts a new picture at a position kept from the previous one, as far as its bars reach: a
    // picture that fits the viewport sits at the origin.
    void restorePosition(int hpos, int vpos);

    // A bar's value change moves the picture; a value equal to the current one is no change.
    void setVValue(int value);
    void setHValue(int value);

    void centreImage();
    void BottomRight();
    void TopLeft();
    void TopRight();
    void BottomLeft();
    void CentreLeft();
    void CentreRight();

    // Moves the view over the picture by `pixels` (positive: on towards the picture's right and
    // bottom), as far as the bars reach.
    void panBy(QPoint pixels);
    // By whole viewports: `across` to the right, `down` downwards (negative: back).
    void pageBy(int across, int down);
    // Screen pixels the view moves per wheel notch.
    static constexpr int kWheelNotchPixels = 60;

    // The middle of a bar's range.
    static int middle(const ScrollBarState& bar);

    const ScrollBarState& vs() const { return vs_; }
    const ScrollBarState& hs() const { return hs_; }
    QSize control() const { return control_; }
    QRect vsRect() const { return vsRect_; }
    QRect hsRect() const { return hsRect_; }
    QRect cornerRect() const { return cornerRect_; }
    QRect element() const { return element_; }
    QSize viewport() const { return {vsRect_.left(), hsRect_.top()}; }

  private:
    enum class End { Minimum, Middle, Maximum };
    void moveTo(End vertical, End horizontal);
    static int valueAt(const ScrollBarState& bar, End end);
    static void rangeFor(ScrollBarState& bar, int picture, int viewport);
    // The position within the bar's reach nearest to `position`, with the bar's value following.
    static int restoreOn(ScrollBarState& bar, int position);

    QSize control_;
    QRect vsRect_;
    QRect hsRect_;
    QRect cornerRect_;
    QRect element_;
    ScrollBarState vs_;
    ScrollBarState hs_;
};

}  // namespace sharpline
