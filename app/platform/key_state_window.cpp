/*
 * Keeps one latch per arrow key, fed by an event filter on the whole application. The filter
 * writes the latches and read() takes from them, clearing the pressed-since bit, so two readers of
 * one object would take presses from each other.
 */
#include "platform/key_state.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <optional>

namespace sharpline {
namespace {

std::optional<ArrowKey> arrowOf(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Down:
            return ArrowKey::Down;
        case Qt::Key_Up:
            return ArrowKey::Up;
        case Qt::Key_Left:
            return ArrowKey::Left;
        case Qt::Key_Right:
            return ArrowKey::Right;
        default:
            return std::nullopt;
    }
}

// Watches every key event the application delivers; never consumes one.
class WindowArrowKeys final : public QObject, public ArrowKeyState {
  public:
    WindowArrowKeys() {
        // The application object must exist by now: without it no filter is installed and each
        // reading stays 0.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }

    quint16 read(ArrowKey key) override { return latchOf(latches_, key).read(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::KeyPress;
        const bool release = event->type() == QEvent::KeyRelease;
        // Only the event sent to a window counts: the same event travels on to its parents.
        if ((press || release) && watched->isWindowType()) {
            const auto* keyEvent = static_cast<QKeyEvent*>(event);
            if (const auto key = arrowOf(keyEvent->key())) {
                if (press) {
                    // Auto-repeat sets the pressed-since bit again: a held key reads 0x8001, then
                    // 0x8000 until its next repeat.
                    latchOf(latches_, *key).press();
                } else if (!keyEvent->isAutoRepeat()) {
                    // The releases that auto-repeat sends are left out, or a held key would seem
                    // up between repeats.
                    latchOf(latches_, *key).release();
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    ArrowLatches latches_;
};

}  // namespace

std::unique_ptr<ArrowKeyState> makeWindowArrowKeys() {
    return std::make_unique<WindowArrowKeys>();
}

}  // namespace sharpline
