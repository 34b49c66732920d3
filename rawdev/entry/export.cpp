#include <new>

#include "entry/develop_entry.h"
#include "rawmill/rawmill.h"

// Catches everything: no exception may cross the C boundary.
extern "C" RAWMILL_EXPORT int32_t Pixora_DevelopV27(StreamInterface* source, uint32_t mode,
                                                    int32_t /*reserved*/, int32_t pictureType,
                                                    DevelopParams* params,
                                                    StreamInterface* destination,
                                                    StatusQuery statusQuery,
                                                    int32_t statusContext) {
    try {
        return rawmill::developPicture(source, mode, pictureType, params, destination, statusQuery,
                                       statusContext);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    } catch (...) {
        // Nothing may cross the C boundary; any other failure reads as bad data.
        return RESULT_BAD_DATA;
    }
}
