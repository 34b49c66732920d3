#pragma once

#include <ctime>
#include <string>

#include "development_settings.h"
#include "picture_metadata.h"

namespace rawmill_tool {

// The metadata of a developed picture: its colour profile (unless `withProfile` is false), the
// development recorded as XMP and the EXIF fields that have a standard home. `when` is the
// time of the development. Throws when a part cannot be made.
PictureMetadata describeDevelopment(const Development& d, bool withProfile, std::time_t when);

// The time a development is dated with: SOURCE_DATE_EPOCH when it is set (reproducible
// output), otherwise now.
std::time_t developmentTime();

// A development as a picture records it.
struct RecordedDevelopment {
    std::string software;
    std::string sourceName;
    uint32_t mode = DEVELOP_FULL;
    int bits = 8;
    DevelopParams record{};  // the options record as it was handed to the library
    Settings given, used;
};

// Reads the development recorded in the picture at `path`; false with `error` set when the
// file cannot be read or records none.
bool readRecordedDevelopment(const std::string& path, RecordedDevelopment& recorded,
                             std::string& error);

}  // namespace rawmill_tool
