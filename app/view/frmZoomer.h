#pragma once

#include <QImage>
#include <QWidget>

class QTimer;

namespace sharpline {

class Pointer;
class ScreenGrabber;
class ZoomHost;
class ZoomPicture;

// "Focus Zoom": ten times a second copies the screen square around the pointer and stretches it
// over its picture box. Stays on top of other windows without taking the focus from them.
class frmZoomer : public QWidget {
    Q_OBJECT
  public:
    frmZoomer(ZoomHost& host, Pointer& pointer, ScreenGrabber& grabber, QWidget* parent = nullptr);

    // Takes sourceSize from the main window's zoom factor.
    void InvokeZoom();
    // One refresh, now.
    void UpdateZoom();

    int sourceSize() const { return sourceSize_; }
    QPoint pointer() const { return pointer_; }
    // What the picture box shows, as large as the box; the history keeps copies of it.
    QImage view() const;
    // A refresh, then what a history snapshot keeps: the view, or the picture around the last
    // place on it when the pointer is off the picture.
    QImage snapshot();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ZoomHost& host_;
    Pointer& pointerDevice_;
    ScreenGrabber& grabber_;
    ZoomPicture* zoomPicture_;
    QTimer* refreshTimer_;
    QPoint pointer_;
    int sourceSize_ = 0;
};

}  // namespace sharpline
