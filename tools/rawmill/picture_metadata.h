#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawmill_tool {

// What a picture file carries besides its pixels. Formats take what they have a home for.
struct PictureMetadata {
    int colourSpace = 0;              // 0 sRGB, 1 the camera's wide gamut
    std::vector<uint8_t> iccProfile;  // empty: no colour description at all (--no-profile)
    std::string profileName;
    std::string xmp;               // an XMP packet
    std::vector<uint8_t> exif;     // EXIF as a TIFF structure, without the "Exif" prefix
    uint16_t exifColourSpace = 0;  // its colour space tag: 1 sRGB, 0xFFFF uncalibrated
    std::string software;          // "rawmill 1.2.3"
    std::string dateTime;          // "YYYY:MM:DD HH:MM:SS", as EXIF and TIFF write it
};

}  // namespace rawmill_tool
