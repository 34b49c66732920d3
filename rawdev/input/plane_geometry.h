#pragma once

#include <cstdint>

#include "input/picture_properties.h"

namespace rawmill {

// The geometry handed by value to the decoding steps: 16 words built from PictureGeometry, in a
// full and a one-sixth version. All arithmetic is modulo 2^16.
struct PlaneGeometry {
    static constexpr int kWordCount = 16;
    static constexpr int kSensorWidth = 1;
    static constexpr int kSensorHeight = 2;
    static constexpr int kWindowLeft = 3;
    static constexpr int kWindowTop = 4;
    static constexpr int kWindowWidth = 5;
    static constexpr int kWindowHeight = 6;
    static constexpr int kPictureWidth = 14;  // the size of the developed picture
    static constexpr int kPictureHeight = 15;

    uint16_t word[kWordCount];

    uint16_t sensorWidth() const { return word[kSensorWidth]; }
    uint16_t sensorHeight() const { return word[kSensorHeight]; }
    uint16_t windowLeft() const { return word[kWindowLeft]; }
    uint16_t windowTop() const { return word[kWindowTop]; }
    uint16_t windowWidth() const { return word[kWindowWidth]; }
    uint16_t windowHeight() const { return word[kWindowHeight]; }
    uint16_t pictureWidth() const { return word[kPictureWidth]; }
    uint16_t pictureHeight() const { return word[kPictureHeight]; }
};

static_assert(sizeof(PlaneGeometry) == 32);

// Full-plane geometry from the sensor geometry words G0..G16, after
// PictureGeometry::evenSecondAreaRows.
PlaneGeometry fullPlaneGeometry(const PictureGeometry& g);

// One-sixth geometry: every word divided by six and made even; word 10 stays 0.
PlaneGeometry sixthPlaneGeometry(const PictureGeometry& g);

}  // namespace rawmill
