#include "platform/key_state.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>

namespace sharpline {
namespace {

using Clock = std::chrono::steady_clock;

// A connection of our own to the display that asks for the raw key events of every keyboard, so
// presses count whichever program has the focus. Events are drained at each reading. Raw events
// carry no auto-repeat, so a held key repeats here at the keyboard's own delay and rate.
class X11ArrowKeys final : public ArrowKeyState {
  public:
    explicit X11ArrowKeys(Display* display) : display_(display) {
        constexpr std::array<KeySym, 4> kSyms = {XK_Down, XK_Up, XK_Left, XK_Right};
        for (std::size_t i = 0; i < kSyms.size(); ++i) {
            keycodes_[i] = XKeysymToKeycode(display_, kSyms[i]);
        }
        unsigned int delay = 0;
        unsigned int interval = 0;
        if (XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval) && interval > 0) {
            repeatDelay_ = std::chrono::milliseconds(delay);
            repeatInterval_ = std::chrono::milliseconds(interval);
        }
    }
    ~X11ArrowKeys() override { XCloseDisplay(display_); }
    X11ArrowKeys(const X11ArrowKeys&) = delete;
    X11ArrowKeys& operator=(const X11ArrowKeys&) = delete;

    quint16 read(ArrowKey key) override {
        drain();
        const auto i = static_cast<std::size_t>(key);
        const Clock::time_point now = Clock::now();
        if (latches_[i].isDown() && now >= nextRepeat_[i]) {
            latches_[i].press();
            nextRepeat_[i] = now + repeatInterval_;
        }
        return latches_[i].read();
    }

  private:
    void drain() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || !XGetEventData(display_, cookie)) {
                continue;
            }
            if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                for (std::size_t i = 0; i < keycodes_.size(); ++i) {
                    if (keycodes_[i] != 0 && raw->detail == keycodes_[i]) {
                        if (cookie->evtype == XI_RawKeyPress) {
                            // A press while down is no new press: repeats are made at reading.
                            if (!latches_[i].isDown()) {
                                latches_[i].press();
                                nextRepeat_[i] = Clock::now() + repeatDelay_;
                            }
                        } else {
                            latches_[i].release();
                        }
                    }
                }
            }
            XFreeEventData(display_, cookie);
        }
    }

    Display* display_;
    std::array<KeyCode, 4> keycodes_{};
    ArrowLatches latches_;
    std::array<Clock::time_point, 4> nextRepeat_{};
    Clock::duration repeatDelay_ = std::chrono::milliseconds(660);
    Clock::duration repeatInterval_ = std::chrono::milliseconds(40);
};

}  // namespace

std::unique_ptr<ArrowKeyState> makeX11ArrowKeys() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    int major = 2;
    int minor = 2;
    // From version 2.1 on raw events reach a root-window listener whatever window has the focus.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return nullptr;
    }
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = static_cast<int>(bits.size());
    mask.mask = bits.data();
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    return std::make_unique<X11ArrowKeys>(display);
}

}  // namespace sharpline
