#pragma once

// Whole developments of small synthetic pictures, each reduced to one hash per delivered row.
// The table and the developing function are kept apart from the test so that the same cases can
// be run under other settings (thread counts, instruction sets) and must give the same rows.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "caller_streams.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill::testing {

enum class GoldenScene { Patches, Ramp, Edges, Noise };

// The option record handed to the export.
enum class GoldenOptions {
    None,      // no record: the camera's settings
    Defaults,  // a record without valid options: the export writes its defaults into it
    Vivid,     // tone, colour, hue and sharpness raised, median on, exposure +0.5
    Soft,      // levels lowered, sharpness off, wide colour space, standard processing
    Kelvin,    // white balance from a colour temperature
    Gains,     // white balance from given gains
    GreyPoint  // white balance measured at a point
};

struct GoldenCase {
    const char* name;  // also the golden file's name
    GoldenScene scene;
    rawwriter::ByteOrder order;
    uint32_t mode;
    int32_t pictureType;
    GoldenOptions options;
    uint16_t width = 192;
    uint16_t height = 128;
    // Output window; a zero width means the whole sensor.
    uint16_t windowLeft = 0;
    uint16_t windowTop = 0;
    uint16_t windowWidth = 0;
    uint16_t windowHeight = 0;
};

inline std::vector<GoldenCase> goldenCases() {
    using enum GoldenScene;
    using enum GoldenOptions;
    constexpr auto II = rawwriter::ByteOrder::Little;
    constexpr auto MM = rawwriter::ByteOrder::Big;
    return {
        {"patches-ii-full-8", Patches, II, DEVELOP_FULL, OUTPUT_RGB8, None},
        {"patches-ii-full-16", Patches, II, DEVELOP_FULL, OUTPUT_RGB16, None},
        {"patches-ii-quick-8", Patches, II, DEVELOP_QUICK, OUTPUT_RGB8, None},
        {"patches-ii-quick-16", Patches, II, DEVELOP_QUICK, OUTPUT_RGB16, None},
        {"patches-ii-small-8", Patches, II, DEVELOP_SMALL, OUTPUT_RGB8, None},
        {"patches-ii-small-16", Patches, II, DEVELOP_SMALL, OUTPUT_RGB16, None},
        {"patches-ii-thumbnail-8", Patches, II, DEVELOP_THUMBNAIL, OUTPUT_RGB8, None},
        {"patches-ii-thumbnail-16", Patches, II, DEVELOP_THUMBNAIL, OUTPUT_RGB16, None},
        {"patches-mm-full-8", Patches, MM, DEVELOP_FULL, OUTPUT_RGB8, None},
        {"edges-mm-full-8-vivid", Edges, MM, DEVELOP_FULL, OUTPUT_RGB8, Vivid},
        {"edges-mm-full-16-soft", Edges, MM, DEVELOP_FULL, OUTPUT_RGB16, Soft},
        {"edges-mm-quick-8-vivid", Edges, MM, DEVELOP_QUICK, OUTPUT_RGB8, Vivid},
        {"edges-mm-small-8-soft", Edges, MM, DEVELOP_SMALL, OUTPUT_RGB8, Soft},
        {"edges-ii-thumbnail-8-vivid", Edges, II, DEVELOP_THUMBNAIL, OUTPUT_RGB8, Vivid},
        {"noise-ii-full-16-defaults", Noise, II, DEVELOP_FULL, OUTPUT_RGB16, Defaults},
        {"noise-mm-full-8-kelvin", Noise, MM, DEVELOP_FULL, OUTPUT_RGB8, Kelvin},
        {"noise-ii-quick-16-gains", Noise, II, DEVELOP_QUICK, OUTPUT_RGB16, Gains},
        {"ramp-ii-full-8-greypoint", Ramp, II, DEVELOP_FULL, OUTPUT_RGB8, GreyPoint},
        // An odd window inside a sensor that is not a multiple of six.
        {"ramp-mm-full-16-window", Ramp, MM, DEVELOP_FULL, OUTPUT_RGB16, None, 160, 100, 6, 4, 138,
         86},
        {"ramp-mm-small-8-window", Ramp, MM, DEVELOP_SMALL, OUTPUT_RGB8, Kelvin, 160, 100, 6, 4,
         138, 86},
        // A wide picture keeps black bands in the thumbnail frame.
        {"edges-ii-thumbnail-16-wide", Edges, II, DEVELOP_THUMBNAIL, OUTPUT_RGB16, Soft, 288, 96},
    };
}

inline const char* sceneName(GoldenScene scene) {
    switch (scene) {
        case GoldenScene::Patches:
            return "patches";
        case GoldenScene::Ramp:
            return "ramp";
        case GoldenScene::Edges:
            return "edges";
        case GoldenScene::Noise:
            return "noise";
    }
    return "?";
}

inline const char* optionsName(GoldenOptions options) {
    switch (options) {
        case GoldenOptions::None:
            return "none";
        case GoldenOptions::Defaults:
            return "defaults";
        case GoldenOptions::Vivid:
            return "vivid";
        case GoldenOptions::Soft:
            return "soft";
        case GoldenOptions::Kelvin:
            return "kelvin";
        case GoldenOptions::Gains:
            return "gains";
        case GoldenOptions::GreyPoint:
            return "greypoint";
    }
    return "?";
}

inline rawwriter::Mosaic goldenMosaic(const GoldenCase& c) {
    switch (c.scene) {
        case GoldenScene::Patches:
            return rawwriter::colourPatches(c.width, c.height);
        case GoldenScene::Ramp:
            return rawwriter::greyRamp(c.width, c.height);
        case GoldenScene::Edges:
            return rawwriter::edgesAndLines(c.width, c.height);
        case GoldenScene::Noise:
            return rawwriter::seededNoise(c.width, c.height, 17);
    }
    return {};
}

// The writer's default records with the aperture word the vertical detail stage insists on.
inline PictureProperties goldenProperties(const GoldenCase& c) {
    PictureProperties p = rawwriter::defaultProperties(c.width, c.height);
    for (size_t s5 = 0; s5 < 5; ++s5) {
        const size_t word4 = 196 + 176 * s5 + 2 * 4;
        p.stageParameters[word4] = 6;
        p.stageParameters[word4 + 1] = 0;
    }
    if (c.windowWidth != 0) {
        rawwriter::setOutputWindow(p, c.windowLeft, c.windowTop, c.windowWidth, c.windowHeight);
    }
    return p;
}

inline DevelopParams goldenRecord(GoldenOptions options) {
    DevelopParams p{};
    p.optionsValid = 1;
    p.toneLevel = p.colourLevel = p.sharpnessLevel = p.hueLevel = p.colourSpaceSelect = AS_SHOT;
    p.whiteBalanceMode = AS_SHOT;
    switch (options) {
        case GoldenOptions::None:
            break;
        case GoldenOptions::Defaults:
            std::memset(&p, 0x5A, sizeof p);
            p.optionsValid = 0;
            break;
        case GoldenOptions::Vivid:
            p.toneLevel = 1;
            p.colourLevel = 2;
            p.hueLevel = 1;
            p.sharpnessLevel = 2;
            p.medianSelect = 0;
            p.exposureShift = 5;
            break;
        case GoldenOptions::Soft:
            p.toneLevel = uint16_t(-2);
            p.colourLevel = uint16_t(-1);
            p.hueLevel = uint16_t(-2);
            p.sharpnessLevel = 3;
            p.colourSpaceSelect = 1;
            p.medianSelect = 0xFFFF;
            p.processingMode = 1;
            break;
        case GoldenOptions::Kelvin:
            p.whiteBalanceMode = 9;
            p.customTemperature = 3200;
            break;
        case GoldenOptions::Gains: {
            p.whiteBalanceMode = 0xFFFF;
            p.gainsValid = 1;
            const int32_t gains[4] = {1400, 1024, 1024, 1900};
            std::memcpy(p.whiteBalanceGains, gains, sizeof gains);
            break;
        }
        case GoldenOptions::GreyPoint:
            p.whiteBalanceMode = 0xFFFF;
            p.gainsValid = 0;
            p.greyPointX = 40;
            p.greyPointY = 60;
            break;
    }
    return p;
}

// 64-bit FNV-1a: small, stable across platforms and compilers.
inline uint64_t fnv1a(const uint8_t* bytes, size_t count, uint64_t hash = 0xCBF29CE484222325ull) {
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    }
    return hash;
}

// The hash of all row hashes, each taken as eight little-endian bytes.
inline uint64_t hashOfRows(const std::vector<uint64_t>& rowHashes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint64_t row : rowHashes) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = uint8_t(row >> (8 * i));
        }
        hash = fnv1a(bytes, 8, hash);
    }
    return hash;
}

struct GoldenResult {
    int32_t result = RESULT_OK;
    std::vector<uint64_t> rowHashes;  // one per row delivered, in order
};

// Develops one case through the export, as a host calls it.
inline GoldenResult developGolden(const GoldenCase& c) {
    rawwriter::ContainerOptions container;
    container.order = c.order;
    CallerSource source(rawwriter::buildContainer(goldenMosaic(c), goldenProperties(c), container));
    CallerDestination destination;
    DevelopParams record = goldenRecord(c.options);
    DevelopParams* params = c.options == GoldenOptions::None ? nullptr : &record;
    GoldenResult out;
    out.result = Pixora_DevelopV27(source.get(), c.mode, 0, c.pictureType, params,
                                   destination.get(), nullptr, 0);
    for (const std::vector<uint8_t>& row : destination.rows) {
        out.rowHashes.push_back(fnv1a(row.data(), row.size()));
    }
    return out;
}

}  // namespace rawmill::testing
