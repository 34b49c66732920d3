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

    uint16_t word[kWordCount];

    uint16_t sensorWidth() const { return word[kSensorWidth]; }
    uint16_t sensorHeight() const { return word[kSensorHeight]; }
    uint16_t windowLeft() const { return word[kWindowLeft]; }
    uint16_t windowTop() const { return word[kWindowTop]; }
    uint16_t windowWidth() const { return word[kWindowWidth]; }
    uint16_t windowHeight() const { return word[kWindowHeight]; }
};

static_assert(sizeof(PlaneGeometry) == 32);

// Full-plane geometry from the sensor geometry words G0..G16. The caller clears the lowest bit of
// G10 and G12 first, as the entry point does inside PictureProperties.
PlaneGeometry fullPlaneGeometry(const PictureGeometry& g);

// One-sixth geometry: every word divided by six and made even; word 10 stays 0.
PlaneGeometry sixthPlaneGeometry(const PictureGeometry& g);

}  // namespace rawmill
