/*
 * Tries the X11 key source only when Qt itself runs on xcb, and takes window events when that
 * yields null.
 */
#include "platform/key_state.h"

#include <QGuiApplication>

namespace sharpline {

std::unique_ptr<ArrowKeyState> makeArrowKeyState() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto display = makeX11ArrowKeys()) {
            return display;
        }
    }
    return makeWindowArrowKeys();
}

}  // namespace sharpline
