/*
 * Restores a window's last geometry by its object name, then saves it again on changes while the
 * window is visible. The object name must be set before keepWindowGeometry() is called.
 */
#include "view/window_memory.h"

#include "camera/remembered.h"

#include <QEvent>
#include <QWidget>

namespace sharpline {
namespace {

class GeometryKeeper : public QObject {
  public:
    explicit GeometryKeeper(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == window_ && window_->isVisible() &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide)) {
            remembered::setGeometry(window_->objectName(), window_->saveGeometry());
        }
        return false;
    }

  private:
    QWidget* window_;
};

}  // namespace

void keepWindowGeometry(QWidget* window) {
    const QByteArray kept = remembered::geometry(window->objectName());
    if (!kept.isEmpty()) {
        window->restoreGeometry(kept);  // it also brings a window from a gone screen back
    }
    // Installed after the restore, so the restore's own changes are not saved. The window owns the
    // keeper.
    window->installEventFilter(new GeometryKeeper(window));
}

}  // namespace sharpline
