#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

namespace sharpline {

// A thin frame drawn over the picture element (whose pixels are picture pixels), and the drag
// that sets it: press, drag and release the left button on the picture.
class AreaFrame : public QWidget {
    Q_OBJECT
  public:
    // Lies over `picture`, following its size, and watches its mouse.
    explicit AreaFrame(QWidget* picture);

    void setFrame(std::optional<QRect> frame);
    const std::optional<QRect>& frame() const { return frame_; }

  signals:
    // The rectangle the user dragged over, in picture pixels.
    void dragged(const QRect& rect);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QRect> frame_;
    std::optional<QPoint> dragStart_;
    QRect rubber_;
};

}  // namespace sharpline
