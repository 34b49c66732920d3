/*
 * Exports a C entry point that checks source, picture type, mode and destination in that order, so
 * when several arguments are bad the earliest check decides the code returned.
 */
#include "rawmill/rawmill.h"

// The development itself is not wired yet: only the argument checks answer.
extern "C" RAWMILL_EXPORT int32_t Pixora_DevelopV27(StreamInterface* source, uint32_t mode,
                                                    int32_t /*reserved*/, int32_t pictureType,
                                                    DevelopParams* /*params*/,
                                                    StreamInterface* destination,
                                                    StatusQuery /*statusQuery*/,
                                                    int32_t /*statusContext*/) {
    if (source == nullptr) {
        return RESULT_MISSING;
    }
    // Only the low byte takes part in the type check; higher bits are dropped and cannot cause a
    // rejection.
    const int32_t type = pictureType & 0xFF;
    if (type != OUTPUT_RGB8 && type != OUTPUT_RGB16) {
        return RESULT_BAD_PARAMETER;
    }
    if (mode != DEVELOP_FULL && mode != DEVELOP_QUICK && mode != DEVELOP_SMALL &&
        mode != DEVELOP_THUMBNAIL) {
        return RESULT_BAD_MODE;
    }
    if (destination == nullptr) {
        return RESULT_MISSING;
    }
    return RESULT_MISSING;
}
