#pragma once

#include "view/scroll_model.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QScrollBar;

namespace sharpline {

// The 32 x 32 white crosshair shown over the picture: arms 12 pixels long through (15, 15) with
// the five pixels around the centre left clear, the rest transparent.
QImage crosshairImage();

class ImageElement;

// Shows one picture at one picture pixel per screen pixel inside a viewport with a vertical and a
// horizontal scroll bar. Positions are in twips (15 per pixel), as the callers keep them.
class ScrollingImage : public QWidget {
    Q_OBJECT
  public:
    explicit ScrollingImage(QWidget* parent = nullptr);

    // Loads the picture and resets position and ranges; false, with the previous picture still
    // shown and usable, when the file cannot be read or decoded.
    bool SetImage(const QString& Path);
    // Shows a decoded picture (a live frame) as SetImage shows a loaded one; false for a null
    // picture, which leaves the previous one shown.
    bool showPicture(QImage picture);
    // Marks drawn over the picture at its pixels (focus peaking); a null image clears them. A new
    // picture clears them too.
    void setOverlay(const QImage& overlay);
    int getVPosition() const;
    int getHPosition() const;
    void setHPosition(int hpos);
    void setVPosition(int vpos);
    // A position kept from the previous picture, brought within the new picture's reach.
    void restorePosition(int hpos, int vpos);
    void centreImage();
    void BottomRight();
    void TopLeft();
    void TopRight();
    void BottomLeft();
    void CentreLeft();
    void CentreRight();
    // The view over the picture moved by screen pixels or whole viewports (see ScrollModel).
    void panBy(QPoint pixels);
    void pageBy(int across, int down);

    // Screen and picture pixels: the picture pixel under a screen point and back, and a screen
    // rectangle in picture pixels. A picture pixel is one device pixel: on a screen scaled by 2
    // one screen (logical) pixel covers two picture pixels each way.
    QPoint pictureAt(QPoint global) const;
    QPoint globalOf(QPoint picturePixel) const;
    QRect pictureRectOf(const QRect& global) const;
    // Device pixels per logical pixel of the picture element.
    qreal pixelRatio() const;
    // The part of the picture inside the viewport, in picture pixels; empty without a picture.
    QRect shownPart() const;

    const ScrollModel& model() const { return model_; }
    const QImage& picture() const { return picture_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel scrolls the picture, over the picture and over the bars alike; with Shift held
    // it scrolls across.
    void wheelEvent(QWheelEvent* event) override;
    // A middle-button drag on the picture pans it (the left button draws the measuring frame).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The picture's size in logical pixels.
    QSize logicalSize(QSize pictureSize) const;
    void sync();
    void run(void (ScrollModel::*method)());

    ScrollModel model_;
    QImage picture_;
    ImageElement* image1_;
    QScrollBar* vs_;
    QScrollBar* hs_;
    QWidget* picture1_;
    std::optional<QPoint> panFrom_;
};

}  // namespace sharpline
