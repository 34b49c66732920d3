#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qxsim {

// A picture as 8-bit RGB triples, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Renders the focusing scene (star field, Siemens star, bar chart, lettering) at any size with
// the same framing, defocused by a blur of `blurRadius` pixels of the 3072-wide picture.
// `progress` receives 0..100 as the work goes on.
Picture renderScene(int width, int height, double blurRadius,
                    const std::function<void(int)>& progress = {});

// The defocus radius, in pixels of the 3072-wide picture, of shot `shot` on the focus sweep
// started by `seed`: it swings through sharp focus and back as the shots go on.
double focusSweepRadius(uint32_t seed, uint32_t shot);

// Sum of squared differences between horizontally adjacent pixels, per pixel: higher is sharper.
double sharpness(const Picture& picture);

}  // namespace qxsim
