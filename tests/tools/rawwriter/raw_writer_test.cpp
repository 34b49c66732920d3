// The RAW writer against the library's own reader and decoder: what it writes must read back as
// written, in both byte orders, with records at the top of the heap or inside sub-heaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "input/container_reader.h"
#include "input/decoder.h"
#include "input/plane_geometry.h"
#include "input/property_reader.h"
#include "rawdev/input/sensor_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

using rawwriter::ByteOrder;
using rawwriter::ContainerOptions;
using testing::ByteStream;

// Reads the properties the way the entry point does; returns the reader's result.
int32_t readBack(const std::vector<uint8_t>& file, PictureProperties& properties) {
    ByteStream source(file);
    int32_t result = 0;
    source->open(source->context, OPEN_READ, &result);
    // Zeroed because it is released below even when reading the header fails.
    HeapCopy copy{};
    result = readContainerHeader(source.get(), &copy);
    // Clearing first makes a record that is absent from the heap read as 0, which the test of
    // omitted records relies on. If the header cannot be read, the caller gets all zeros.
    std::memset(&properties, 0, sizeof properties);
    if (result == 0) {
        result = readPictureProperties(&copy, &properties);
    }
    releaseHeapCopy(&copy);
    return result;
}

// Default records with a few values changed so that mistakes show: the four bytes of 0x01020304
// all differ, so reading it in the wrong byte order gives another number.
PictureProperties sampleProperties() {
    PictureProperties p = rawwriter::defaultProperties(96, 10);
    // Left 2, top 1, width 90, height 8: the window ends at column 92 and row 9, inside the 96 by
    // 10 picture.
    rawwriter::setOutputWindow(p, 2, 1, 90, 8);
    p.record5803[0] = 0x01020304;  // kept in the directory entry itself
    p.record5803[1] = 0xA0B0C0D0;
    p.record1810[6] = 0x11223344;
    p.stageParameters[0] = 0x12;  // bytes, copied as they are whatever the order
    p.stageParameters[1] = 0x34;
    return p;
}

// One test parameter: the byte order and the tags of the records to be placed in sub-heaps, where
// an empty list leaves them all at the top. The name becomes part of the test's name, so it must
// be unique and made of letters, digits or underscores.
struct Layout {
    const char* name;
    ByteOrder order;
    std::vector<uint16_t> nested;
};

class RawWriterLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(RawWriterLayoutTest, PropertiesReadBackAsWritten) {
    const Layout& l = GetParam();
    ContainerOptions options;
    options.order = l.order;
    options.nestedTags = l.nested;
    // The table set and the two start values are 2, 3 and 4, all different, so fields that were
    // swapped would be noticed.
    options.encode.tableSet = 2;
    options.startValue1 = 3;
    options.startValue2 = 4;
    PictureProperties expected = sampleProperties();
    const std::vector<uint8_t> file =
        rawwriter::buildContainer(rawwriter::flatField(96, 10, 50), expected, options);
    // The writer fills the decoder table record from the options, not from the properties it is
    // given, so the expected copy is patched only after the file has been built.
    expected.decoderTable[0] = 2;
    expected.decoderTable[1] = 3;
    expected.decoderTable[2] = 4;
    PictureProperties read{};
    ASSERT_EQ(readBack(file, read), 0);
    // Comparing field by field leaves out bytes that belong to no record and lets a failure name
    // the tag concerned.
    for (const PropertyField& field : kPropertyFields) {
        EXPECT_EQ(
            std::memcmp(read.bytes() + field.offset, expected.bytes() + field.offset, field.size),
            0)
            << "record 0x" << std::hex << field.tag;
    }
}

TEST_P(RawWriterLayoutTest, SensorDataDecodeExactlyThroughTheReader) {
    const Layout& l = GetParam();
    // Seeded noise over 0 to 4095 gives the same samples on every run, so a failure can be
    // repeated.
    const rawwriter::Mosaic mosaic = rawwriter::seededNoise(96, 10, 42, {0, 4095});
    for (uint32_t tableSet : {0u, 1u, 2u}) {
        ContainerOptions options;
        options.order = l.order;
        options.nestedTags = l.nested;
        options.encode.tableSet = tableSet;
        options.startValue1 = 17;
        const std::vector<uint8_t> file =
            rawwriter::buildContainer(mosaic, sampleProperties(), options);
        PictureProperties read{};
        ASSERT_EQ(readBack(file, read), 0);
        // A new stream over the same bytes, since readBack used one of its own and hands back only
        // the properties.
        ByteStream source(file);
        ByteStream plane;
        // The fill value 0xAAAA lies above the noise's limit of 4095, so a sample the decoder left
        // unwritten could not pass for a correct one.
        plane.setSamples(std::vector<uint16_t>(mosaic.samples.size(), 0xAAAA));
        // Geometry and tables come from the properties just read, so a wrongly stored record can
        // also show up as a decoding error.
        ASSERT_EQ(
            decodeSensorData(source.get(), fullPlaneGeometry(read.geometry), read, plane.get()), 0)
            << "table set " << tableSet;
        EXPECT_EQ(plane.samples(), mosaic.samples) << "table set " << tableSet;
    }
}

// The two nested layouts move different records, so between them six tags are tried inside
// sub-heaps.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RawWriterLayoutTest,
    ::testing::Values(Layout{"LittleEndianFlat", ByteOrder::Little, {}},
                      Layout{"BigEndianFlat", ByteOrder::Big, {}},
                      Layout{"LittleEndianNested",
                             ByteOrder::Little,
                             {kTagRecord5803, kTagGeometry, kTagDecoderTable}},
                      Layout{"BigEndianNested",
                             ByteOrder::Big,
                             {kTagWhiteBalance, kTagStageParameters, kTagGainScale}}),
    [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

TEST(RawWriterTest, OmittedRecordsAreAbsentFromTheHeap) {
    ContainerOptions options;
    options.omitTags = {kTagColourSpace, kTagGainScale};
    PictureProperties read{};
    ASSERT_EQ(readBack(rawwriter::buildContainer(rawwriter::flatField(64, 2, 0), sampleProperties(),
                                                 options),
                       read),
              0);
    // These are the zeros readBack put there before reading: a missing colour space or gain scale
    // is not an error.
    EXPECT_EQ(read.colourSpace, 0);
    EXPECT_EQ(read.gainScale, 0);
    // Replaces the earlier list, so only the geometry is missing now. The reader can't do without
    // it and has to report a bad format.
    options.omitTags = {kTagGeometry};
    EXPECT_EQ(readBack(rawwriter::buildContainer(rawwriter::flatField(64, 2, 0), sampleProperties(),
                                                 options),
                       read),
              RESULT_BAD_FORMAT);
}

TEST(RawWriterTest, InEntryRecordHoldsItsValuesInTheFileOrder) {
    // The writer takes record bytes in little-endian order: 04 03 02 01 stands for 0x01020304.
    const std::vector<rawwriter::HeapRecord> records = {
        {kTagRecord5803, {0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0}, {}}};
    rawwriter::HeapLayout layout;
    const std::vector<uint8_t> heap = rawwriter::buildHeap(records, ByteOrder::Big, &layout);
    // Directory at 0 (no data before it): count, then tag and the 8 bytes, then D.
    ASSERT_EQ(heap.size(), 2u + 10u + 4u);
    EXPECT_EQ(layout.directoryOffset, 0u);
    // Each four-byte value is reversed on its own, not the eight bytes as a whole: D0 C0 B0 A0
    // becomes A0 B0 C0 D0, still in second place.
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x58, 0x03, 0x01, 0x02, 0x03, 0x04,
                                           0xA0, 0xB0, 0xC0, 0xD0, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(heap, expected);
}

TEST(RawWriterTest, EveryFFInTheCodedDataIsFollowedByTheStuffingByte) {
    // 0xFF is the awkward case, because the stuffing byte then looks like another byte that needs
    // stuffing.
    for (uint8_t stuffing : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x37}}) {
        rawwriter::EncodeOptions options;
        options.stuffing = stuffing;
        const rawwriter::EncodedSensorData data =
            rawwriter::encodeSensorData(rawwriter::seededNoise(128, 64, 6, {0, 4095}), options);
        size_t markers = 0;
        for (size_t i = 0; i < data.coded.size(); ++i) {
            if (data.coded[i] == 0xFF) {
                // The coded data must not end in a bare 0xFF, which would also make the next index
                // run past the end.
                ASSERT_LT(i + 1, data.coded.size());
                EXPECT_EQ(data.coded[i + 1], stuffing) << "after byte " << i;
                ++markers;
                // Steps over the stuffing byte, so that with stuffing 0xFF the pair FF FF counts
                // once and its second byte does not start a new pair.
                ++i;
            }
        }
        // Without a single 0xFF in the data the loop would have checked nothing.
        EXPECT_GT(markers, 0u);
    }
}

TEST(RawWriterTest, DifferencesTooLargeForTheTablesAreRefused) {
    rawwriter::Mosaic m(64, 1, 0);
    // Columns 0 and 1 get 0, columns 2 and 3 get 0x8000, columns 4 and 5 get 0 again. Sites two
    // columns apart share a filter colour, and 0x8000 shifted right by 2 is 8192.
    for (int x = 0; x < 64; ++x) {
        // Sites of one colour alternate between high parts 0 and 8192: half the range the
        // decoder keeps, which no code of the tables reaches.
        m.at(x, 0) = ((x / 2) & 1) != 0 ? 0x8000 : 0;
    }
    EXPECT_THROW(rawwriter::encodeSensorData(m), std::invalid_argument);
}

TEST(RawWriterScenesTest, ColourPatchesFollowTheColourFilterLayout) {
    const rawwriter::Mosaic m = rawwriter::colourPatches(80, 40);
    // Second patch of the top row is red, fourth is blue (quarters of the width).
    const auto site = [&](int patchColumn, int x, int y) {
        // Each patch is 80 / 4 = 20 columns wide. The offset 8 is even, as is every patch start,
        // so x and y of 0 or 1 pick the site within the 2 by 2 filter cell: patch 3 starts reading
        // at column 68.
        return m.at(patchColumn * 20 + 8 + x, 8 + y);
    };
    EXPECT_GT(site(1, 0, 0), site(1, 1, 0));  // red site above green in the red patch
    EXPECT_GT(site(1, 0, 0), site(1, 1, 1));  // and above blue
    EXPECT_EQ(site(1, 1, 0), site(1, 0, 1));  // both greens alike
    EXPECT_GT(site(3, 1, 1), site(3, 0, 0));  // blue site above red in the blue patch
    EXPECT_EQ(site(0, 0, 0), site(0, 1, 1));  // grey patch: all sites alike
    for (uint16_t v : m.samples) {
        ASSERT_GE(v, rawwriter::kDefaultBlackLevel);
        ASSERT_LE(v, 4095);
    }
}

TEST(RawWriterScenesTest, RampFlatFieldAndNoiseKeepTheirPromises) {
    const rawwriter::Mosaic ramp = rawwriter::greyRamp(50, 3);
    EXPECT_EQ(ramp.at(0, 1), rawwriter::kDefaultBlackLevel);
    EXPECT_EQ(ramp.at(49, 2), 4095);
    // Strictly rising along the row and equal between rows: the ramp depends on the column alone.
    for (int x = 1; x < 50; ++x) {
        EXPECT_GT(ramp.at(x, 0), ramp.at(x - 1, 0)) << x;
        EXPECT_EQ(ramp.at(x, 0), ramp.at(x, 1)) << x;
    }
    const rawwriter::Mosaic flat = rawwriter::flatField(8, 8, 300);
    // The level given to flatField counts from the black level, so 300 is stored as black plus
    // 300.
    EXPECT_TRUE(std::all_of(flat.samples.begin(), flat.samples.end(),
                            [](uint16_t v) { return v == rawwriter::kDefaultBlackLevel + 300; }));
    // The same seed must repeat the picture and another seed must change it.
    EXPECT_EQ(rawwriter::seededNoise(30, 30, 5).samples, rawwriter::seededNoise(30, 30, 5).samples);
    EXPECT_NE(rawwriter::seededNoise(30, 30, 5).samples, rawwriter::seededNoise(30, 30, 6).samples);
}

}  // namespace
}  // namespace rawmill
