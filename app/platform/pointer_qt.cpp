/*
 * Reads and moves the mouse pointer through QCursor's static calls; no state is kept, so separate
 * instances act on the same pointer.
 */
#include "platform/pointer.h"

#include <QCursor>

namespace sharpline {
namespace {

class QtPointer final : public Pointer {
  public:
    QPoint position() const override { return QCursor::pos(); }
    void moveTo(QPoint position) override { QCursor::setPos(position); }
};

}  // namespace

std::unique_ptr<Pointer> makeSystemPointer() {
    return std::make_unique<QtPointer>();
}

}  // namespace sharpline
