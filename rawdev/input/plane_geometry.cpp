/*
 * Turns a picture's inclusive edge coordinates into the sixteen words describing a plane, either
 * at full size or at one sixth, where the sizes are still taken from the undivided edges.
 */
#include "input/plane_geometry.h"

#include <initializer_list>

namespace rawmill {

namespace {

constexpr uint16_t kByteOrderWord = 0x4949;  // the bytes 'I', 'I'

// Clearing bit 0 after the division rounds down to an even number: 5202 / 6 = 867 becomes 866, and
// values below 12 become 0.
uint16_t sixthEven(uint16_t value) {
    return static_cast<uint16_t>((value / 6) & ~1u);
}

// Both ends count, so edges 100 and 5299 give 5200.
uint16_t span(uint16_t first, uint16_t last) {
    return static_cast<uint16_t>(last - first + 1);
}

}  // namespace

PlaneGeometry fullPlaneGeometry(const PictureGeometry& g) {
    PlaneGeometry p{};
    const uint16_t windowWidth = span(g.word[5], g.word[7]);
    const uint16_t windowHeight = span(g.word[6], g.word[8]);
    p.word[0] = kByteOrderWord;
    p.word[1] = g.word[1];
    p.word[2] = g.word[2];
    p.word[3] = g.word[5];
    p.word[4] = g.word[6];
    p.word[5] = windowWidth;
    p.word[6] = windowHeight;
    p.word[7] = g.word[9];
    p.word[8] = g.word[10];
    p.word[9] = span(g.word[9], g.word[11]);
    p.word[10] = span(g.word[10], g.word[12]);
    p.word[11] = windowHeight;
    p.word[12] = g.word[5];
    p.word[13] = g.word[6];
    p.word[14] = windowWidth;
    p.word[15] = windowHeight;
    return p;
}

PlaneGeometry sixthPlaneGeometry(const PictureGeometry& g) {
    const PlaneGeometry full = fullPlaneGeometry(g);
    PlaneGeometry p{};
    p.word[0] = kByteOrderWord;
    p.word[1] = sixthEven(g.word[1]);
    p.word[2] = sixthEven(g.word[2]);
    p.word[3] = sixthEven(g.word[5]);
    p.word[4] = sixthEven(g.word[6]);
    p.word[7] = sixthEven(g.word[9]);
    p.word[8] = sixthEven(g.word[10]);
    // Sizes are scaled from the full result: 5200 becomes 866, while the scaled edges 16 and 882
    // would span 867, an odd number.
    for (int i : {5, 6, 9, 11, 12, 13, 14, 15}) {
        p.word[i] = sixthEven(full.word[i]);
    }
    return p;
}

}  // namespace rawmill
