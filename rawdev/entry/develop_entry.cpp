/*
 * Develops a raw picture from a source stream into a picture or thumbnail on a destination stream.
 * developPicture checks the arguments, settles the options, reads the properties and decodes the
 * sensor data into a plane of 16-bit samples, held in memory or in a temporary file. The full and
 * quick modes run the pipeline on that plane, overlapped where the case suits; the other two modes
 * first reduce it to a sixth. Settings travel in the context's state, which must be loaded before
 * the quick or thumbnail overrides are applied. A failing step returns its result at once, and
 * DevelopHandles releases the buffers.
 */
#include "entry/develop_entry.h"

#include <cstring>
#include <memory>

#include "buffers/block_allocator.h"
#include "buffers/block_array.h"
#include "buffers/host_stream.h"
#include "buffers/owned_buffer.h"
#include "entry/grey_point.h"
#include "entry/overlapped_development.h"
#include "entry/picture_facts.h"
#include "entry/plane_feed.h"
#include "entry/run_development.h"
#include "entry/sixth_reduction.h"
#include "entry/thumbnail.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/decoder.h"
#include "pipeline/develop_context.h"
#include "pipeline/develop_state.h"

namespace rawmill {

namespace {

constexpr uint16_t kGreyPointMode = 0xFFFF;
constexpr int32_t kStopState = 0x40000;
constexpr int32_t kStateMask = 0xF0000;
constexpr uint32_t kMinimumSensorSide = 48;
constexpr uint32_t kMinimumWindowSide = 12;
constexpr size_t kGainsBlockOffset = 58;
constexpr size_t kGainsBlockClearedBytes = 40;  // 58..97; customTemperature keeps its value

// The four work areas of one development; whatever exists is released on every exit.
struct DevelopHandles {
    // Full-size plane of 16-bit samples, in memory or in a temporary file.
    OwnedBuffer rawPlane;
    // Holds the one-sixth mosaic; made only for the small and thumbnail modes.
    OwnedBuffer smallPlanes;
    // 8-bit RGB picture from which the thumbnail is scaled; the small mode writes to the
    // destination instead.
    OwnedBuffer smallRgb;
    BlockArray<uint8_t> thumbnailBuffer;
};

// Intermediate reports go out only to a destination that asks for them.
int32_t reportProgress(StreamInterface* destination, int32_t percent) {
    // A destination without a progress function counts as agreeing. Callers pass any other result
    // than RESULT_OK straight up, so the callback can end the development.
    if (!stream::provides(destination, stream::kProgress) ||
        destination->progressMode != PROGRESS_INTERMEDIATE) {
        return RESULT_OK;
    }
    return stream::progress(destination, percent);
}

// Sends 100 in every progress mode except PROGRESS_NONE, so a destination that declines
// intermediate reports still hears of the end.
int32_t reportFinalProgress(StreamInterface* destination) {
    if (!stream::provides(destination, stream::kProgress) ||
        destination->progressMode == PROGRESS_NONE) {
        return RESULT_OK;
    }
    return stream::progress(destination, 100);
}

// White balance modes under which the record's gainsValid flag may stand; applyOptionDefaults
// clears it for the others.
bool keepsGains(uint16_t whiteBalanceMode) {
    return whiteBalanceMode == kGreyPointMode || whiteBalanceMode == 6 || whiteBalanceMode == 15 ||
           whiteBalanceMode == 16;
}

// Fills the development's option block from the record and puts the camera's settings where
// the record asks for them.
void loadDevelopOptions(DevelopState& state, const DevelopParams& options,
                        PictureProperties& properties) {
    // Loaded first, so that the camera's settings below replace the entries marked AS_SHOT.
    loadOptionBlock(state, reinterpret_cast<const uint8_t*>(&options));
    // An unset colour space counts as 1. It is written back because the later stages receive the
    // same properties.
    if (properties.colourSpace == 0) {
        properties.colourSpace = 1;
    }
    const bool wideSpace = properties.colourSpace == 2;
    if (options.whiteBalanceMode == AS_SHOT) {
        state.whiteBalanceMode = static_cast<int16_t>(properties.whiteBalanceSetting());
        // Setting 9 brings its own temperature, which has to replace the one from the record.
        if (properties.whiteBalanceSetting() == 9) {
            state.customTemperature = int32_t{properties.temperatureSetting9()};
        }
    }
    // In colour space 2 the camera's levels are replaced by 0. Levels the record gives explicitly
    // do not pass through here and are kept.
    auto cameraLevel = [&](uint16_t level) {
        return wideSpace ? int16_t{0} : static_cast<int16_t>(level);
    };
    if (options.toneLevel == AS_SHOT) {
        state.toneLevel = cameraLevel(properties.toneLevel());
    }
    if (options.colourLevel == AS_SHOT) {
        state.colourLevel = cameraLevel(properties.colourLevel());
    }
    if (options.sharpnessLevel == AS_SHOT) {
        state.sharpnessLevel = cameraLevel(properties.sharpnessLevel());
    }
    if (options.hueLevel == AS_SHOT) {
        state.hueLevel = cameraLevel(properties.hueLevel());
    }
    if (options.colourSpaceSelect == AS_SHOT) {
        state.colourSpaceSelect = wideSpace ? 1 : 0;
    }
}

// Memory when the plane and a reserve fit, otherwise an empty temporary file.
int32_t makeRawPlane(const PlaneGeometry& geometry, OwnedBuffer& rawPlane) {
    // Two bytes a sample: 6000 x 4000 gives 48,000,000. checkPlaneGeometry has already held this
    // to INT32_MAX, so the narrowing below loses nothing.
    const uint64_t planeBytes = 2 * uint64_t{geometry.sensorWidth()} * geometry.sensorHeight();
    // The trial block only shows that the plane and the reserve can be had together, 53,242,880
    // bytes in the example of 6000 x 4000. It is given back before the plane itself is allocated.
    if (void* trial = allocateBlock(planeBytes + kPlaneMemoryReserve); trial != nullptr) {
        releaseBlock(trial);
        rawPlane.reset(
            createMemoryBuffer(static_cast<uint32_t>(planeBytes), PROGRESS_NONE, nullptr));
        // Once the trial has succeeded there is no falling back to a file: a failure here is
        // reported as lack of memory.
        return rawPlane ? RESULT_OK : RESULT_NO_MEMORY;
    }
    if (const int32_t r = makeTemporaryFileBuffer(rawPlane); r != RESULT_OK) {
        return r;
    }
    // Opened and closed once here, so a file that cannot be opened is reported before any decoding
    // starts.
    if (const int32_t r = stream::open(rawPlane.get(), OPEN_CREATE); r != RESULT_OK) {
        return r;
    }
    return stream::close(rawPlane.get());
}

// Only bits 16 to 19 are compared: 0x40003 asks for a stop, 0x50000 does not. Without a query
// function the development is never stopped this way.
bool stopAsked(StatusQuery statusQuery, int32_t statusContext) {
    return statusQuery != nullptr && (statusQuery(statusContext) & kStateMask) == kStopState;
}

// Quick mode: no median, no aperture correction.
void applyQuickSettings(DevelopState& state) {
    // These overwrite what loadDevelopOptions stored, so they win over both the record and the
    // camera.
    state.medianSelect = -1;
    state.sharpnessLevel = 3;
    state.processingMode = 0;
}

// Needs the finished plane, because the gains are measured from its samples around the point in
// the record. The state is changed only when the measurement succeeds.
int32_t greyPointWhiteBalance(DevelopState& state, const DevelopParams& options,
                              StreamInterface* plane, const PlaneGeometry& geometry) {
    int32_t gains[4];
    if (const int32_t r =
            measureGreyPoint(plane, geometry, options.greyPointX, options.greyPointY, gains);
        r != RESULT_OK) {
        return r;
    }
    for (int p = 0; p < 4; ++p) {
        state.whiteBalanceGains[p] = gains[p];
    }
    state.gainsValid = 1;
    return RESULT_OK;
}

// Runs the pipeline on the one-sixth mosaic at the start of `smallPlanes`, always as 8-bit RGB.
int32_t developSmall(DevelopContext& context, StreamInterface* smallPlanes, uint8_t* optionBlock,
                     const PlaneGeometry& sixth, const PictureProperties& properties,
                     StreamInterface* target) {
    // The geometry is changed in a copy, so the caller's properties go on describing the full-size
    // plane.
    auto copy = std::make_unique<PictureProperties>(properties);
    uint16_t* g = copy->geometry.word;
    g[PictureGeometry::kSensorWidth] = sixth.sensorWidth();
    g[PictureGeometry::kSensorHeight] = sixth.sensorHeight();
    g[PictureGeometry::kFirstColumn] = sixth.windowLeft();
    g[PictureGeometry::kFirstRow] = sixth.windowTop();
    // Last column and row are inclusive: a window starting at 4 and 600 wide ends at 603.
    g[PictureGeometry::kLastColumn] =
        static_cast<uint16_t>(sixth.windowLeft() + sixth.windowWidth() - 1);
    g[PictureGeometry::kLastRow] =
        static_cast<uint16_t>(sixth.windowTop() + sixth.windowHeight() - 1);
    return runDevelopment(context, smallPlanes, optionBlock, copy.get(), OUTPUT_RGB8, target);
}

int32_t writeThumbnail(StreamInterface* destination, DevelopHandles& handles,
                       const PlaneGeometry& sixth) {
    handles.thumbnailBuffer.reset(static_cast<uint8_t*>(allocateBlock(kThumbnailBytes)));
    if (!handles.thumbnailBuffer) {
        return RESULT_NO_MEMORY;
    }
    buildThumbnail(bufferData(handles.smallRgb.get()), sixth.pictureWidth(), sixth.pictureHeight(),
                   handles.thumbnailBuffer.get());
    // The thumbnail is complete by now, so the larger picture is freed before writing begins.
    handles.smallRgb.reset();
    if (const int32_t r = reportProgress(destination, 95); r != RESULT_OK) {
        return r;
    }
    // Opened only after the thumbnail is built, so an earlier failure leaves the destination
    // unopened.
    OpenedStream opened;
    if (const int32_t r = opened.open(destination, OPEN_CREATE); r != RESULT_OK) {
        return r;
    }
    for (int line = 0; line < kThumbnailHeight; ++line) {
        if (const int32_t r = stream::writeAll(
                destination, handles.thumbnailBuffer.get() + line * kThumbnailLineBytes,
                kThumbnailLineBytes);
            r != RESULT_OK) {
            return r;
        }
    }
    // A stop asked for at the very end is answered; the destination is closed all the same.
    if (const int32_t r = reportFinalProgress(destination); r != RESULT_OK) {
        return r;
    }
    // Closed explicitly so that a failure to close reaches the caller as the result.
    return opened.close();
}

int32_t developReduced(DevelopContext& context, uint32_t mode, uint8_t* optionBlock,
                       const PlaneGeometry& full, const PlaneGeometry& sixth,
                       const PictureProperties& properties, StreamInterface* destination,
                       DevelopHandles& handles) {
    // Thumbnails use a fixed sharpness level, whatever the record or the camera says.
    if (mode == DEVELOP_THUMBNAIL) {
        context.state.sharpnessLevel = 3;
    }
    // Eight bytes for each position of the reduced sensor: 1000 x 668 takes 5,344,000. The product
    // is formed in 64 bits and checked, because createMemoryBuffer takes a 32-bit size and a
    // cut-off value would give too small a block.
    const uint64_t planeBytes = uint64_t{sixth.sensorWidth()} * sixth.sensorHeight() * 8;
    if (planeBytes > UINT32_MAX) {
        return RESULT_NO_MEMORY;
    }
    handles.smallPlanes.reset(
        createMemoryBuffer(static_cast<uint32_t>(planeBytes), PROGRESS_NONE, nullptr));
    if (!handles.smallPlanes) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t r =
            reduceToSixth(handles.rawPlane.get(), full, sixth,
                          reinterpret_cast<uint16_t*>(bufferData(handles.smallPlanes.get())));
        r != RESULT_OK) {
        return r;
    }
    // The small picture goes straight to the destination; only thumbnails need the RGB picture in
    // between.
    if (mode == DEVELOP_SMALL) {
        return developSmall(context, handles.smallPlanes.get(), optionBlock, sixth, properties,
                            destination);
    }
    const uint64_t rgbBytes = uint64_t{sixth.pictureWidth()} * sixth.pictureHeight() * 3;
    handles.smallRgb.reset(
        createMemoryBuffer(static_cast<uint32_t>(rgbBytes), PROGRESS_NONE, nullptr));
    if (!handles.smallRgb) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t r = reportProgress(destination, 80); r != RESULT_OK) {
        return r;
    }
    if (const int32_t r = developSmall(context, handles.smallPlanes.get(), optionBlock, sixth,
                                       properties, handles.smallRgb.get());
        r != RESULT_OK) {
        return r;
    }
    if (const int32_t r = reportProgress(destination, 90); r != RESULT_OK) {
        return r;
    }
    return writeThumbnail(destination, handles, sixth);
}

}  // namespace

void showWaitCursor() {}

void applyOptionDefaults(DevelopParams& params) {
    // Anything but 1 discards all the options in the record, including those the caller filled in.
    // The changes are made in place, so the caller sees them afterwards.
    if (params.optionsValid != 1) {
        params.reserved0 = 0;
        params.optionsValid = 0;
        params.processingMode = 0;
        params.toneLevel = AS_SHOT;
        params.colourLevel = AS_SHOT;
        params.sharpnessLevel = AS_SHOT;
        params.hueLevel = AS_SHOT;
        params.colourSpaceSelect = AS_SHOT;
        params.exposureShift = 0;
        params.whiteBalanceMode = AS_SHOT;
    }
    if (params.gainsValid != 1) {
        std::memset(reinterpret_cast<uint8_t*>(&params) + kGainsBlockOffset, 0,
                    kGainsBlockClearedBytes);
    }
    // Tested after the defaults, since they may just have replaced the mode. Only the flag is
    // cleared here; the gain values stay in the record.
    if (!keepsGains(params.whiteBalanceMode)) {
        params.gainsValid = 0;
    }
}

int32_t checkPlaneGeometry(const PictureGeometry& g) {
    const uint32_t width = g.sensorWidth();
    const uint32_t height = g.sensorHeight();
    const bool sensorSound = width % 2 == 0 && height % 2 == 0 && width >= kMinimumSensorSide &&
                             height >= kMinimumSensorSide;
    // Last column and row are inclusive, so they must be smaller than the sides and not merely
    // equal to them.
    const bool windowInside = g.firstColumn() <= g.lastColumn() && g.lastColumn() < width &&
                              g.firstRow() <= g.lastRow() && g.lastRow() < height;
    // The window's order is tested first, so the subtractions below cannot wrap. Columns 10 to 21
    // make 12 and pass; 10 to 20 make 11 and are refused.
    if (!sensorSound || !windowInside ||
        uint32_t{g.lastColumn()} - g.firstColumn() + 1 < kMinimumWindowSide ||
        uint32_t{g.lastRow()} - g.firstRow() + 1 < kMinimumWindowSide) {
        return RESULT_BAD_FORMAT;
    }
    // The plane of 16-bit samples must fit a work buffer's signed 32-bit positions.
    if (2 * uint64_t{width} * height > INT32_MAX) {
        return RESULT_BAD_FORMAT;
    }
    return RESULT_OK;
}

int32_t developPicture(StreamInterface* source, uint32_t mode, int32_t pictureType,
                       DevelopParams* params, StreamInterface* destination, StatusQuery statusQuery,
                       int32_t statusContext, int32_t threads) {
    // The order of these checks decides the answer when several arguments are wrong: a missing
    // source comes first, then the picture type, the mode and the missing destination.
    if (source == nullptr) {
        return RESULT_MISSING;
    }
    // Only the low byte is checked; the pipeline later receives pictureType with its upper bits
    // intact.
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
    showWaitCursor();
    if (const int32_t r = reportProgress(destination, 3); r != RESULT_OK) {
        return r;
    }

    // Stands in when the caller gives no record. It must live as long as the development, because
    // optionBlock points into whichever record is used.
    DevelopParams local{};
    DevelopParams* options = params != nullptr ? params : &local;
    applyOptionDefaults(*options);
    uint8_t* optionBlock = reinterpret_cast<uint8_t*>(options) + kOptionBlockSource;

    auto properties = std::make_unique<PictureProperties>();
    if (const int32_t r = readSourceProperties(source, *properties); r != RESULT_OK) {
        return r;
    }
    if (const int32_t r = checkPlaneGeometry(properties->geometry); r != RESULT_OK) {
        return r;
    }
    const PlaneGeometry full = fullPlaneGeometry(properties->geometry);
    const PlaneGeometry sixth = sixthPlaneGeometry(properties->geometry);
    auto context = std::make_unique<DevelopContext>();
    context->threads = threads;
    loadDevelopOptions(context->state, *options, *properties);

    // Comes before makeRawPlane, so a source that fails the check costs no large allocation or
    // temporary file.
    if (const int32_t r = checkSensorDataFits(source, full, *properties); r != RESULT_OK) {
        return r;
    }
    // Declared ahead of the objects that borrow the plane, so it is destroyed after them.
    DevelopHandles handles;
    if (const int32_t r = makeRawPlane(full, handles.rawPlane); r != RESULT_OK) {
        return r;
    }
    WorkBuffer* rawPlane = handles.rawPlane.get();
    // After the first 3 percent, the reports made directly here are for thumbnails only: 35, 60,
    // 80, 90, 95 and the final 100.
    const bool thumbnail = mode == DEVELOP_THUMBNAIL;
    if (thumbnail) {
        if (const int32_t r = reportProgress(destination, 35); r != RESULT_OK) {
            return r;
        }
    }
    uint16_t blackLevels[4];
    for (int p = 0; p < 4; ++p) {
        blackLevels[p] = properties->blackLevel(p);
    }
    // Gains already marked valid make the measurement unnecessary. A measurement needs the whole
    // plane before the pipeline starts, which rules out the overlapped path below.
    const bool greyPoint = options->gainsValid != 1 && options->whiteBalanceMode == kGreyPointMode;
    if ((mode == DEVELOP_FULL || mode == DEVELOP_QUICK) && !greyPoint &&
        OverlappedDevelopment::suits(rawPlane, full, *properties, destination, threads)) {
        if (mode == DEVELOP_QUICK) {
            applyQuickSettings(context->state);
        }
        OverlappedDevelopment run(*context, rawPlane, full, *properties, blackLevels, optionBlock,
                                  pictureType);
        if (const int32_t r = run.decode(source); r != RESULT_OK) {
            return r;
        }
        // The host is asked once on either path, between decoding and developing.
        if (stopAsked(statusQuery, statusContext)) {
            return RESULT_STOPPED;
        }
        return run.develop(destination);
    }

    // Lines finished as they are decoded spare two more passes over the plane.
    const bool fed = PlaneFeed::suits(rawPlane, full);
    if (fed) {
        // Lives only while decoding runs; the steps after it read the plane directly.
        PlaneFeed feed(rawPlane, full, blackLevels);
        if (const int32_t r = decodeSensorData(source, full, *properties, feed.decoderTarget());
            r != RESULT_OK) {
            return r;
        }
    } else if (const int32_t r = decodeSensorData(source, full, *properties, rawPlane);
               r != RESULT_OK) {
        return r;
    }
    if (thumbnail) {
        if (const int32_t r = reportProgress(destination, 60); r != RESULT_OK) {
            return r;
        }
    }
    // Without a feed, finishing takes two passes. Black comes off first, so that fillBorders works
    // on corrected samples.
    if (!fed) {
        if (const int32_t r = subtractBlack(full, *properties, rawPlane, blackLevels);
            r != RESULT_OK) {
            return r;
        }
        if (const int32_t r = fillBorders(full, *properties, rawPlane); r != RESULT_OK) {
            return r;
        }
    }
    if (stopAsked(statusQuery, statusContext)) {
        return RESULT_STOPPED;
    }
    if (greyPoint) {
        if (const int32_t r = greyPointWhiteBalance(context->state, *options, rawPlane, full);
            r != RESULT_OK) {
            return r;
        }
    }

    switch (mode) {
        case DEVELOP_QUICK:
            applyQuickSettings(context->state);
            [[fallthrough]];
        case DEVELOP_FULL:
            return runDevelopment(*context, rawPlane, optionBlock, properties.get(), pictureType,
                                  destination);
        // The mode was checked on entry, so only the small and thumbnail modes arrive here.
        // pictureType is not passed on, as both produce 8-bit RGB.
        default:
            return developReduced(*context, mode, optionBlock, full, sixth, *properties,
                                  destination, handles);
    }
}

}  // namespace rawmill
