/*
 * Answers questions about a picture from its container, without decoding samples. The property and
 * record readers share one helper that opens the source, loads the container header, runs a
 * callback on it and releases everything again. The delivered shape is worked out from the
 * properties so read, while the length check opens the source by itself. Each function leaves the
 * source closed again, so they can be called one after another on the same stream.
 */
#include "entry/picture_facts.h"

#include <cstring>
#include <memory>

#include "buffers/host_stream.h"
#include "entry/develop_entry.h"
#include "entry/thumbnail.h"
#include "input/container_reader.h"
#include "input/decoder.h"
#include "input/plane_geometry.h"
#include "input/property_reader.h"

namespace rawmill {

namespace {

// Runs `read` on the open source and closes it; a failure of `read` wins over one of closing.
template <typename Read>
int32_t withOpenSource(StreamInterface* source, Read read) {
    // Checked before opening, so that a source that could not be closed is never opened.
    if (!stream::provides(source, stream::kOpen | stream::kClose)) {
        return RESULT_MISSING;
    }
    // Closed on every path, a failed read too.
    OpenedStream opened;
    if (const int32_t r = opened.open(source, OPEN_READ); r != RESULT_OK) {
        return r;
    }
    HeapCopy copy{};
    int32_t result = readContainerHeader(source, &copy);
    if (result == RESULT_OK) {
        result = read(copy);
    }
    // Released whether or not the read succeeded, so a callback must copy out what it needs and
    // keep no pointer into `copy`.
    releaseHeapCopy(&copy);
    if (result != RESULT_OK) {
        return result;
    }
    // Closed explicitly because a failing close is an error of its own once the read has
    // succeeded.
    return opened.close();
}

}  // namespace

int32_t readSourceProperties(StreamInterface* source, PictureProperties& properties) {
    // Cleared first, so a source that cannot be opened leaves zeros and not the values of an
    // earlier picture.
    std::memset(&properties, 0, sizeof properties);
    const int32_t result = withOpenSource(
        source, [&](const HeapCopy& copy) { return readPictureProperties(&copy, &properties); });
    if (result == RESULT_OK) {
        properties.geometry.evenSecondAreaRows();
    }
    return result;
}

int32_t checkSensorDataFits(StreamInterface* source, const PlaneGeometry& full,
                            const PictureProperties& properties) {
    if (const int32_t r = stream::open(source, OPEN_READ); r != RESULT_OK) {
        return r;
    }
    const int32_t result = checkSensorDataLength(source, full, properties);
    const int32_t closed = stream::close(source);
    // A failed length check hides a failed close, as in the helper above.
    return result != RESULT_OK ? result : closed;
}

int32_t readDeliveredShape(StreamInterface* source, uint32_t mode, int32_t pictureType,
                           RawmillShape& shape) {
    auto properties = std::make_unique<PictureProperties>();
    if (const int32_t r = readSourceProperties(source, *properties); r != RESULT_OK) {
        return r;
    }
    if (const int32_t r = checkPlaneGeometry(properties->geometry); r != RESULT_OK) {
        return r;
    }
    const PictureGeometry& g = properties->geometry;
    shape.samplesPerPixel = 3;
    shape.orientation = RAWMILL_ORIENTATION_TOP_LEFT;
    shape.sampleBytes = 1;
    if (mode == DEVELOP_FULL || mode == DEVELOP_QUICK) {
        // Only the low byte of `pictureType` selects the format; higher bits are ignored.
        shape.sampleBytes = (pictureType & 0xFF) == OUTPUT_RGB16 ? 2 : 1;
        // First and last are both inside the picture: rows 10 to 2009 make 2000.
        shape.rows = uint32_t{g.lastRow()} - g.firstRow() + 1;
        shape.columns = uint32_t{g.lastColumn()} - g.firstColumn() + 1;
    } else if (mode == DEVELOP_SMALL) {
        const PlaneGeometry sixth = sixthPlaneGeometry(g);
        shape.rows = sixth.windowHeight();
        shape.columns = sixth.windowWidth();
    } else {
        // Every mode not named above lands here, an unknown one too; no mode is refused.
        shape.rows = kThumbnailHeight;
        shape.columns = kThumbnailWidth;
    }
    // Rows are packed without padding: 3000 columns of 16-bit samples take 3000 x 3 x 2 = 18000
    // bytes.
    shape.rowBytes = shape.columns * shape.samplesPerPixel * shape.sampleBytes;
    return RESULT_OK;
}

int32_t readContainerFacts(StreamInterface* source, RawmillInfo& info) {
    auto properties = std::make_unique<PictureProperties>();
    std::memset(properties.get(), 0, sizeof(PictureProperties));
    bool present[RAWMILL_RECORD_COUNT] = {};
    bool bigEndian = false;
    // Results are gathered in locals and reach `info` only after the source has closed without
    // error, so a late failure leaves `info` unchanged.
    const int32_t result = withOpenSource(source, [&](const HeapCopy& copy) {
        if (const int32_t r = readPictureProperties(&copy, properties.get()); r != RESULT_OK) {
            return r;
        }
        bigEndian = copy.bigEndian != 0;
        HeapView* view = nullptr;
        // A heap that cannot be opened is no failure here: the properties were read, and all
        // records are simply reported absent.
        if (openHeap(copy.data, bigEndian, copy.length, &view) == RESULT_OK) {
            uint8_t scratch[4096];
            for (int i = 0; i < RAWMILL_RECORD_COUNT; ++i) {
                // Only the return code matters; the bytes in `scratch` are overwritten by the next
                // lookup. Any code but RESULT_OK counts as absent.
                present[i] =
                    findProperty(view, kInfoRecordTags[i], scratch, sizeof scratch) == RESULT_OK;
            }
            static_cast<void>(closeHeap(view));  // only frees the view
        }
        return RESULT_OK;
    });
    if (result != RESULT_OK) {
        return result;
    }
    const PictureGeometry& g = properties->geometry;
    info.bigEndian = bigEndian ? 1 : 0;
    info.sensorWidth = g.sensorWidth();
    info.sensorHeight = g.sensorHeight();
    info.firstColumn = g.firstColumn();
    info.firstRow = g.firstRow();
    info.lastColumn = g.lastColumn();
    info.lastRow = g.lastRow();
    info.sensitivityCode = properties->sensitivityCode();
    info.whiteBalanceSetting = properties->whiteBalanceSetting();
    info.tableSet = properties->tableSet();
    info.toneLevel = properties->toneLevel();
    info.colourLevel = properties->colourLevel();
    info.sharpnessLevel = properties->sharpnessLevel();
    info.hueLevel = properties->hueLevel();
    info.colourSpaceWord = properties->colourSpace;
    info.recordCount = RAWMILL_RECORD_COUNT;
    // Tags are written for absent records too, so a host can tell which ones were looked for.
    for (int i = 0; i < RAWMILL_RECORD_COUNT; ++i) {
        info.recordTags[i] = kInfoRecordTags[i];
        info.recordPresent[i] = present[i] ? 1 : 0;
    }
    return RESULT_OK;
}

}  // namespace rawmill
