/*
 * Builds plane geometries from a picture geometry and compares all 16 words, at full size and at a
 * sixth, then checks the window arithmetic at the limits of 16 bits.
 */
#include "input/plane_geometry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace rawmill {
namespace {

// Words that are not listed stay zero. The index is not checked, so it must lie inside the word
// array.
PictureGeometry makeGeometry(std::initializer_list<std::pair<int, uint16_t>> words) {
    PictureGeometry g{};
    for (const auto& [index, value] : words) {
        g.word[index] = value;
    }
    return g;
}

TEST(PlaneGeometryTest, FullAndSixthPlanesFollowTheSensorGeometry) {
    // Words 5 to 8 hold the window's first column, first line, last column and last line, both
    // ends included: 3111 - 41 + 1 = 3071 columns and 2059 - 13 + 1 = 2047 lines. Words 9 to 12
    // work alike: 100 - 50 + 1 = 51 and 30 - 20 + 1 = 11.
    const PictureGeometry g = makeGeometry({{1, 3152},
                                            {2, 2068},
                                            {5, 41},
                                            {6, 13},
                                            {7, 3111},
                                            {8, 2059},
                                            {9, 50},
                                            {10, 20},
                                            {11, 100},
                                            {12, 30}});
    struct Case {
        const char* name;
        PlaneGeometry (*build)(const PictureGeometry&);
        uint16_t expected[16];
    };
    const Case cases[] = {
        // Sensor size, then the inclusive window as first column and line, width and height.
        {"full",
         fullPlaneGeometry,
         {0x4949, 3152, 2068, 41, 13, 3071, 2047, 50, 20, 51, 11, 2047, 41, 13, 3071, 2047}},
        // 3152/6 = 525 -> 524; 2068/6 = 344; 41/6 = 6; 13/6 = 2; 3071/6 = 511 -> 510;
        // 2047/6 = 341 -> 340; 50/6 = 8; 20/6 = 3 -> 2; 51/6 = 8; word 10 is not set.
        {"sixth",
         sixthPlaneGeometry,
         {0x4949, 524, 344, 6, 2, 510, 340, 8, 2, 8, 0, 340, 6, 2, 510, 340}},
    };
    for (const Case& c : cases) {
        const PlaneGeometry p = c.build(g);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(p.word[i], c.expected[i]) << c.name << " word " << i;
        }
        // Looks at memory to show that word 0 opens the structure; its two equal bytes read the
        // same in either byte order.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&p);
        EXPECT_EQ(bytes[0], 0x49) << c.name;
        EXPECT_EQ(bytes[1], 0x49) << c.name;
    }
}

TEST(PlaneGeometryTest, WindowSpanWrapsModulo65536) {
    // The width is 8 - 10 + 1 = -1, which becomes 65535, and the height is 65535 - 0 + 1 = 65536,
    // which becomes 0.
    const PictureGeometry g = makeGeometry({{5, 10}, {7, 8}, {6, 0}, {8, 0xFFFF}});
    const PlaneGeometry p = fullPlaneGeometry(g);
    EXPECT_EQ(p.windowWidth(), 0xFFFF);
    EXPECT_EQ(p.windowHeight(), 0);
}

}  // namespace
}  // namespace rawmill
