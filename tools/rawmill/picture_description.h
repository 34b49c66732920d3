#pragma once

#include <cstdint>
#include <string>

#include "development_settings.h"
#include "picture_output.h"
#include "rawmill/rawmill.h"

namespace rawmill_tool {

// The rows the library says a development delivers, as the picture writer takes them.
RowShape rowShapeOf(const RawmillShape& shape);

// The development of `source` as a picture records it, before it runs: `given` is the options
// record handed in, `bits` what was asked, `shape` what the library will deliver; the camera's
// as-shot settings come from the container through the library. 0 or the library's failure.
int32_t readDevelopment(StreamInterface* source, std::string sourceName, uint32_t mode, int bits,
                        const RawmillShape& shape, const DevelopParams& given,
                        Development& development);

// Has `writer` embed the description of `development` (profile unless `withProfile` is false,
// XMP, EXIF) when its header is written, by then with `taken`, the record as the library left it.
void recordDevelopmentIn(PictureWriter& writer, Development& development,
                         const DevelopParams& taken, bool withProfile);

}  // namespace rawmill_tool
