// The library's C entry points. Each one catches everything: no exception may cross the C
// boundary; std::bad_alloc becomes RESULT_NO_MEMORY, anything else reads as bad data.
#include <cstdlib>
#include <cstring>
#include <new>

#include "entry/develop_entry.h"
#include "entry/picture_facts.h"
#include "entry/plane_decode.h"
#include "entry/result_texts.h"
#include "entry/row_bands.h"
#include "rawmill/rawmill.h"

namespace {

// The callable's result is returned unchanged when nothing is thrown. The lambdas passed in
// declare no return type, so all the returns within one must agree in type.
template <typename Call>
int32_t guarded(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    } catch (...) {
        return RESULT_BAD_DATA;
    }
}

// The old export's thread count: RAWMILL_THREADS when it holds a whole number 1..64, else the
// cores the process may use. Read once per call, so a host may change it between developments.
int32_t threadsFromEnvironment() {
    // An unset or empty variable goes straight to the default count.
    if (const char* text = std::getenv("RAWMILL_THREADS"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The whole text must be a number: "8" gives 8, while "8x", "0" and "65" fall back to the
        // default. A number too large for strtol comes back as the largest long and fails the
        // upper limit.
        if (*end == '\0' && n >= 1 && n <= rawmill::kMaxThreads) {
            return static_cast<int32_t>(n);
        }
    }
    return rawmill::defaultDevelopmentThreads();
}

// A record of the caller's is known when its size field is the size of a version this library
// was built with (one so far; RawmillInfo has two, below).
template <typename Record>
bool knownSize(const Record& record) {
    return record.size == sizeof(Record);
}

// Preferred over the template for a RawmillInfo, because a plain function wins over an equally
// good template.
bool knownSize(const RawmillInfo& info) {
    return info.size == sizeof(RawmillInfo) || info.size == RAWMILL_INFO_SIZE_V1;
}

// The same four modes developPicture accepts, tested here so that the calls which never reach it
// refuse the others too.
bool knownMode(uint32_t mode) {
    return mode == DEVELOP_FULL || mode == DEVELOP_QUICK || mode == DEVELOP_SMALL ||
           mode == DEVELOP_THUMBNAIL;
}

// The checks of the options every rawmill_ call that takes them makes first.
int32_t checkDevelopOptions(const RawmillDevelopOptions* options) {
    if (options == nullptr) {
        return RESULT_MISSING;
    }
    // Checked before the other fields are read, since the size tells whether the record has the
    // expected layout.
    if (!knownSize(*options)) {
        return RAWMILL_RESULT_BAD_STRUCT_SIZE;
    }
    if (!knownMode(options->mode)) {
        return RESULT_BAD_MODE;
    }
    // The whole value is compared, whereas developPicture looks at the low byte only; a type with
    // extra upper bits is refused here.
    if (options->pictureType != OUTPUT_RGB8 && options->pictureType != OUTPUT_RGB16) {
        return RESULT_BAD_PARAMETER;
    }
    // Zero passes and asks for the default count; negative values are refused.
    if (options->threads < 0 || options->threads > rawmill::kMaxThreads) {
        return RESULT_BAD_PARAMETER;
    }
    return RESULT_OK;
}

}  // namespace

extern "C" RAWMILL_EXPORT int32_t Pixora_DevelopV27(StreamInterface* source, uint32_t mode,
                                                    int32_t /*reserved*/, int32_t pictureType,
                                                    DevelopParams* params,
                                                    StreamInterface* destination,
                                                    StatusQuery statusQuery,
                                                    int32_t statusContext) {
    // The environment is read inside the guard, so an exception from there is caught as well.
    return guarded([&] {
        return rawmill::developPicture(source, mode, pictureType, params, destination, statusQuery,
                                       statusContext, threadsFromEnvironment());
    });
}

extern "C" RAWMILL_EXPORT int32_t rawmill_develop(StreamInterface* source,
                                                  const RawmillDevelopOptions* options,
                                                  DevelopParams* params,
                                                  StreamInterface* destination) {
    return guarded([&] {
        if (const int32_t r = checkDevelopOptions(options); r != RESULT_OK) {
            return r;
        }
        if (source == nullptr || destination == nullptr) {
            return RESULT_MISSING;
        }
        // Zero selects the library's default; threadsFromEnvironment serves only the older entry
        // point.
        const int32_t threads =
            options->threads > 0 ? options->threads : rawmill::defaultDevelopmentThreads();
        return rawmill::developPicture(source, options->mode, options->pictureType, params,
                                       destination, options->statusQuery, options->statusContext,
                                       threads);
    });
}

extern "C" RAWMILL_EXPORT int32_t rawmill_develop_shape(StreamInterface* source,
                                                        const RawmillDevelopOptions* options,
                                                        RawmillShape* shape) {
    return guarded([&] {
        if (const int32_t r = checkDevelopOptions(options); r != RESULT_OK) {
            return r;
        }
        if (source == nullptr || shape == nullptr) {
            return RESULT_MISSING;
        }
        if (!knownSize(*shape)) {
            return RAWMILL_RESULT_BAD_STRUCT_SIZE;
        }
        // Filled apart from the caller's record, which therefore stays untouched on failure. The
        // size is carried over because the final assignment replaces the whole record.
        RawmillShape filled{};
        filled.size = shape->size;
        if (const int32_t r =
                rawmill::readDeliveredShape(source, options->mode, options->pictureType, filled);
            r != RESULT_OK) {
            return r;
        }
        *shape = filled;
        return RESULT_OK;
    });
}

extern "C" RAWMILL_EXPORT int32_t rawmill_read_info(StreamInterface* source, RawmillInfo* info) {
    return guarded([&] {
        if (source == nullptr || info == nullptr) {
            return RESULT_MISSING;
        }
        if (!knownSize(*info)) {
            return RAWMILL_RESULT_BAD_STRUCT_SIZE;
        }
        // Always a record of the newest layout, whichever version the caller has. knownSize has
        // limited the caller's size to one of the two layouts, so a first-version record receives
        // just its RAWMILL_INFO_SIZE_V1 bytes. Without the size set here, the copy would put 0 in
        // the caller's size field.
        RawmillInfo filled{};
        filled.size = info->size;
        if (const int32_t r = rawmill::readContainerFacts(source, filled); r != RESULT_OK) {
            return r;
        }
        // An older caller's record ends earlier: what lies past it is not ours to write.
        std::memcpy(info, &filled, info->size);
        return RESULT_OK;
    });
}

extern "C" RAWMILL_EXPORT int32_t rawmill_decode(StreamInterface* source, uint32_t stage,
                                                 uint16_t* samples, uint64_t capacity) {
    return guarded([&] {
        if (source == nullptr || samples == nullptr) {
            return RESULT_MISSING;
        }
        // Stage and capacity are handed on as given; only null pointers are answered here.
        return rawmill::decodePlane(source, stage, samples, capacity);
    });
}

// A code without an entry is taken for a result of the caller's own stream function, since such
// results are passed up unchanged. It gets a fixed text instead of null.
extern "C" RAWMILL_EXPORT const char* rawmill_result_name(int32_t code) {
    const rawmill::ResultText* text = rawmill::findResultText(code);
    return text != nullptr ? text->name : "stream failure";
}

// Follows the same rule for unlisted codes as rawmill_result_name, so both texts describe the same
// kind of failure.
extern "C" RAWMILL_EXPORT const char* rawmill_result_explanation(int32_t code) {
    const rawmill::ResultText* text = rawmill::findResultText(code);
    return text != nullptr ? text->explanation : "a stream function of the caller failed";
}

extern "C" RAWMILL_EXPORT const char* rawmill_version(void) {
    return RAWMILL_LIBRARY_VERSION;
}
