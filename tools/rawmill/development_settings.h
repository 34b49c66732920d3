#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rawmill/rawmill.h"

namespace rawmill_tool {

// Option record values with a meaning of their own.
inline constexpr uint16_t kGreyPointMode = 0xFFFF;  // whiteBalanceMode: measured or given gains
inline constexpr uint16_t kCustomTemperatureMode = 9;
inline constexpr uint16_t kSharpnessOff = 3;
inline constexpr uint16_t kMedianOff = 0xFFFF;

// What the RAW picture holds that "as-shot" options take: the camera's white-balance setting,
// its tone, colour, sharpness and hue levels, and its colour-space word.
struct ShotSettings {
    uint16_t whiteBalance = 0;
    uint16_t tone = 0, colour = 0, sharpness = 0, hue = 0;
    uint16_t colourSpaceWord = 0;
};

// One development as the tool saw it: the record it handed in, the record as the library left
// it (its defaults and the white-balance gains it used written in), and the picture it made.
struct Development {
    std::string sourceName;  // the RAW file's name, without its folder
    uint32_t mode = DEVELOP_FULL;
    int bits = 8;           // asked for
    int deliveredBits = 8;  // the small modes deliver 8 whatever is asked
    uint32_t width = 0, height = 0;
    DevelopParams given{};
    DevelopParams taken{};
    ShotSettings shot;
};

// Named settings in the words of the tool's options ("as-shot", "kelvin:5200", "off", ...).
using Settings = std::vector<std::pair<std::string, std::string>>;

// The settings as asked: the options record as the library took it (its defaults filled in).
Settings givenSettings(const Development& d);
// The settings the development used: "as-shot" replaced by the camera's, what the mode forces,
// and the white-balance gains the library reported.
Settings usedSettings(const Development& d);

// The colour space the pixels are in: 1 for the camera's wide gamut, otherwise 0 (sRGB).
int resolvedColourSpace(const Development& d);

const char* modeName(uint32_t mode);
// The mode a name from modeName() stands for; false for anything else.
bool modeFromName(const std::string& name, uint32_t& mode);

}  // namespace rawmill_tool
