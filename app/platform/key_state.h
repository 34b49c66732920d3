#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

namespace sharpline {

enum class ArrowKey { Down, Up, Left, Right };

// Bits of a key reading: the key is down now, and it was pressed since the previous reading.
inline constexpr quint16 kKeyDown = 0x8000;
inline constexpr quint16 kKeyPressedSince = 0x0001;

// Down state and "pressed since the last reading" of one key, fed by press and release events.
class KeyLatch {
  public:
    void press() {
        down_ = true;
        pressedSince_ = true;
    }
    void release() { down_ = false; }
    bool isDown() const { return down_; }
    // Reading clears the pressed-since bit.
    quint16 read() {
        const quint16 state = (down_ ? kKeyDown : 0) | (pressedSince_ ? kKeyPressedSince : 0);
        pressedSince_ = false;
        return state;
    }

  private:
    bool down_ = false;
    bool pressedSince_ = false;
};

using ArrowLatches = std::array<KeyLatch, 4>;

inline KeyLatch& latchOf(ArrowLatches& latches, ArrowKey key) {
    return latches[static_cast<std::size_t>(key)];
}

// The state of the four arrow keys as a 16-bit reading: kKeyDown | kKeyPressedSince.
class ArrowKeyState {
  public:
    virtual ~ArrowKeyState() = default;
    virtual quint16 read(ArrowKey key) = 0;
};

// Records arrow presses (auto-repeat included) in every window of this program.
std::unique_ptr<ArrowKeyState> makeWindowArrowKeys();

// Records arrow presses anywhere on the X11 display through the X input extension; null when the
// display or the extension is not available.
std::unique_ptr<ArrowKeyState> makeX11ArrowKeys();

// The whole display where the X input extension answers, else the program's windows.
std::unique_ptr<ArrowKeyState> makeArrowKeyState();

}  // namespace sharpline
