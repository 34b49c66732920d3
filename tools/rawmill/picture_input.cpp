/*
 * Reads a picture's header and properties from a stream in one open-to-close pass and hands back
 * the first failing result.
 */
#include "picture_input.h"

#include <cstring>

#include "input/container_reader.h"
#include "input/property_reader.h"

namespace rawmill_tool {

int32_t readPicture(StreamInterface* source, rawmill::PictureProperties& properties) {
    std::memset(&properties, 0, sizeof properties);
    int32_t result = 0;
    source->open(source->context, OPEN_READ, &result);
    if (result != 0) {
        return result;
    }
    rawmill::HeapCopy copy{};
    result = rawmill::readContainerHeader(source, &copy);
    if (result == 0) {
        result = rawmill::readPictureProperties(&copy, &properties);
    }
    // Released and closed before the result is looked at, so a failed read leaves neither the copy
    // nor the stream open.
    rawmill::releaseHeapCopy(&copy);
    int32_t closed = 0;
    source->close(source->context, &closed);
    if (result != 0) {
        return result;
    }
    properties.geometry.evenSecondAreaRows();
    return 0;
}

}  // namespace rawmill_tool
