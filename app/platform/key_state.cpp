#include "platform/key_state.h"

#include <QGuiApplication>

namespace sharpline {
namespace {

// Reads both sources; each reading clears both, so a press seen twice still counts once.
class CombinedArrowKeys final : public ArrowKeyState {
  public:
    CombinedArrowKeys(std::unique_ptr<ArrowKeyState> windows,
                      std::unique_ptr<ArrowKeyState> display)
        : windows_(std::move(windows)), display_(std::move(display)) {}

    quint16 read(ArrowKey key) override { return windows_->read(key) | display_->read(key); }

  private:
    std::unique_ptr<ArrowKeyState> windows_;
    std::unique_ptr<ArrowKeyState> display_;
};

}  // namespace

std::unique_ptr<ArrowKeyState> makeArrowKeyState() {
    auto windows = makeWindowArrowKeys();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return windows;
    }
    auto display = makeX11ArrowKeys();
    if (!display) {
        return windows;
    }
    return std::make_unique<CombinedArrowKeys>(std::move(windows), std::move(display));
}

}  // namespace sharpline
