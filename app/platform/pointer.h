#pragma once

#include <QPoint>

#include <memory>

namespace sharpline {

// The mouse pointer's place on the screen, in screen pixels.
class Pointer {
  public:
    virtual ~Pointer() = default;
    virtual QPoint position() const = 0;
    virtual void moveTo(QPoint position) = 0;
};

std::unique_ptr<Pointer> makeSystemPointer();

}  // namespace sharpline
