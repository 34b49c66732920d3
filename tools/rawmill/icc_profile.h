#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawmill_tool {

// The ICC profile of a developed picture's colour space, made with LittleCMS: sRGB (IEC
// 61966-2.1) for colour space 0; for colour space 1 the camera's wide gamut, an RGB space with
// the Adobe RGB (1998) primaries, a D65 white and a pure 563/256 gamma, under a name of this
// program's own. Empty when LittleCMS cannot make it.
std::vector<uint8_t> colourProfileFor(int colourSpace);

// The description the profile of `colourSpace` carries.
std::string colourProfileName(int colourSpace);

// The primaries and white of `colourSpace` as x, y chromaticities (red, green, blue, white) and
// the gamma a decoder without colour management should assume, for formats that carry them
// besides (or instead of) the profile.
struct ColourSpaceFacts {
    double red[2], green[2], blue[2], white[2];
    double gamma;
};
ColourSpaceFacts colourSpaceFacts(int colourSpace);

}  // namespace rawmill_tool
