/*
 * Puts a development's options into the words of the command line, in two lists with mostly the
 * same names. givenSettings() keeps "as-shot" as it was asked, while usedSettings() replaces it
 * with the camera's values and then applies what the mode forces. Both go through the same small
 * formatters, so a value reads alike in either list. The names are also stored in pictures, where
 * the reader looks up "Mode" and "Bits", so renaming those breaks reading back.
 */
#include "development_settings.h"

namespace rawmill_tool {

namespace {

constexpr uint16_t kWideColourSpaceWord = 2;

// Levels are signed numbers kept in unsigned words: 65533 prints as "-3".
std::string signedWord(uint16_t v) {
    return std::to_string(int16_t(v));
}

std::string level(uint16_t v) {
    return v == AS_SHOT ? "as-shot" : signedWord(v);
}

// The off value is caught before level() could print it as the plain number 3.
std::string sharpness(uint16_t v) {
    return v == kSharpnessOff ? "off" : level(v);
}

std::string processing(uint16_t v) {
    return v == 0 ? "full" : v == 1 ? "standard" : signedWord(v);
}

std::string gainList(const DevelopParams& p) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(p.whiteBalanceGains[i]);
    }
    return text;
}

// A white-balance mode in option words; `temperature` for the custom mode, `gains` when the
// record's own gains are used.
std::string whiteBalance(uint16_t mode, const DevelopParams& p, bool gains) {
    if (mode == AS_SHOT) {
        return "as-shot";
    }
    if (mode == kCustomTemperatureMode) {
        return "kelvin:" + std::to_string(p.customTemperature);
    }
    if (mode == kGreyPointMode) {
        // The given gains change the wording only in this mode; a preset is named by its number
        // even when the caller's gains count.
        return gains ? "gains:" + gainList(p)
                     : "grey:" + std::to_string(p.greyPointX) + "," + std::to_string(p.greyPointY);
    }
    // Whatever the tests above did not catch is a preset number, so they have to come first: mode
    // 9 would otherwise read "preset:9" and lose its temperature.
    return "preset:" + std::to_string(mode);
}

// Gains the caller gave count only with these modes.
bool keepsGivenGains(const DevelopParams& p) {
    const uint16_t m = p.whiteBalanceMode;
    return p.gainsValid == 1 && (m == kGreyPointMode || m == 6 || m == 15 || m == 16);
}

bool wideShot(const Development& d) {
    return d.shot.colourSpaceWord == kWideColourSpaceWord;
}

// An "as-shot" level: the camera's, except that a wide-gamut picture takes 0.
uint16_t shotLevel(uint16_t asked, uint16_t camera, const Development& d) {
    // An explicit level wins even in a wide-gamut picture. With "as-shot" and a camera level of 2,
    // the result is 2 for an sRGB shot and 0 for a wide one.
    if (asked != AS_SHOT) {
        return asked;
    }
    return wideShot(d) ? 0 : camera;
}

}  // namespace

const char* modeName(uint32_t mode) {
    switch (mode) {
        case DEVELOP_QUICK:
            return "quick";
        case DEVELOP_SMALL:
            return "small";
        case DEVELOP_THUMBNAIL:
            return "thumbnail";
        default:
            return "full";
    }
}

// Compares against modeName() itself, so the two directions cannot drift apart. `mode` is left
// alone when nothing matches.
bool modeFromName(const std::string& name, uint32_t& mode) {
    for (uint32_t m : {DEVELOP_FULL, DEVELOP_QUICK, DEVELOP_SMALL, DEVELOP_THUMBNAIL}) {
        if (name == modeName(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

int resolvedColourSpace(const Development& d) {
    const uint16_t asked = d.taken.colourSpaceSelect;
    // Only "as-shot" looks at the camera's word; an explicit 1 is wide gamut and any other
    // explicit value is sRGB.
    if (asked == AS_SHOT) {
        return wideShot(d) ? 1 : 0;
    }
    return asked == 1 ? 1 : 0;
}

Settings givenSettings(const Development& d) {
    const DevelopParams& t = d.taken;
    // Asked of the given record, because the library writes the gains it used into `taken`, where
    // they can no longer be told from the caller's.
    const bool gains = keepsGivenGains(d.given);
    return {
        {"Mode", modeName(d.mode)},
        {"Bits", std::to_string(d.bits)},
        {"WhiteBalance", whiteBalance(t.whiteBalanceMode, gains ? d.given : t, gains)},
        {"Tone", level(t.toneLevel)},
        {"Colour", level(t.colourLevel)},
        {"Sharpness", sharpness(t.sharpnessLevel)},
        {"Hue", level(t.hueLevel)},
        {"ColourSpace", level(t.colourSpaceSelect)},
        {"Median", t.medianSelect == kMedianOff ? "off" : "on"},
        {"Exposure", signedWord(t.exposureShift)},
        {"Processing", processing(t.processingMode)},
    };
}

Settings usedSettings(const Development& d) {
    const DevelopParams& t = d.taken;
    const bool quick = d.mode == DEVELOP_QUICK;
    uint16_t wbMode = t.whiteBalanceMode;
    if (wbMode == AS_SHOT) {
        wbMode = d.shot.whiteBalance;
    }
    // The level is resolved first and then overridden, because quick and thumbnail developments
    // have sharpening off whatever was asked.
    uint16_t sharp = shotLevel(t.sharpnessLevel, d.shot.sharpness, d);
    if (quick || d.mode == DEVELOP_THUMBNAIL) {
        sharp = kSharpnessOff;
    }
    // Quick mode also drops the median, and below it reports processing 0, which reads "full".
    const bool medianOff = quick || t.medianSelect == kMedianOff;
    return {
        {"Mode", modeName(d.mode)},
        {"Bits", std::to_string(d.deliveredBits)},
        {"WhiteBalance", whiteBalance(wbMode, t, keepsGivenGains(d.given))},
        {"WhiteBalanceGains", gainList(t)},
        {"Tone", level(shotLevel(t.toneLevel, d.shot.tone, d))},
        {"Colour", level(shotLevel(t.colourLevel, d.shot.colour, d))},
        {"Sharpness", sharpness(sharp)},
        {"Hue", level(shotLevel(t.hueLevel, d.shot.hue, d))},
        {"ColourSpace", std::to_string(resolvedColourSpace(d))},
        {"Median", medianOff ? "off" : "on"},
        {"Exposure", signedWord(t.exposureShift)},
        {"Processing", processing(quick ? uint16_t{0} : t.processingMode)},
    };
}

}  // namespace rawmill_tool
