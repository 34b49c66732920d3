/*
 * Renders a synthetic focus target and measures how sharp a picture is. renderScene paints
 * brightness values into a float Canvas, blurs them with repeated box filters and converts them to
 * tinted 8-bit RGB last. Positions are fractions of the canvas and sizes scale with its width
 * relative to 3072, which keeps the framing alike at different sizes. The randomness comes from
 * seeded generators held in local variables, so equal arguments give equal results and no state
 * passes between calls.
 */
#include "scene/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace qxsim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLargeWidth = 3072.0;
constexpr double kMaxBlur = 14.0;

// 5 x 7 capitals and digits, one byte per row, bit 4 leftmost.
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// Column 0 is the highest of the five bits, hence the shift by 4 - column. A character missing
// from the table, such as the space, has no dots and leaves the background as it is.
bool glyphBit(char c, int column, int row) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) {
            return ((glyph.rows[static_cast<size_t>(row)] >> (4 - column)) & 1) != 0;
        }
    }
    return false;
}

// A small deterministic generator, so every run draws the same star field.
struct SplitMix {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits, as many as a double holds exactly, divided by 2 to the power 53: the result
    // is at least 0 and below 1.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

struct Canvas {
    int width;
    int height;
    std::vector<float> luma;
    float& at(int x, int y) { return luma[static_cast<size_t>(y) * width + x]; }
};

// Share of the height taken by the sky. The board, the stars and the final tint all use it, so
// that they agree on where the sky ends.
constexpr double kSkyEnd = 0.46;

// Sets each pixel of the canvas, so it has to run before the text and the stars. Coordinates are
// taken at pixel centres, hence the added 0.5.
void paintBoard(Canvas& canvas) {
    const double w = canvas.width;
    const double h = canvas.height;
    const double scale = w / kLargeWidth;
    // Siemens star: 36 spokes, the classic target for judging focus by eye.
    const double starX = 0.25 * w;
    const double starY = 0.70 * h;
    const double starRadius = 0.19 * h;
    // Bar chart: rows of bars whose period shrinks from 24 to 2 pixels of the large picture.
    constexpr std::array<double, 8> kPeriods{24, 16, 12, 8, 6, 4, 3, 2};
    for (int y = 0; y < canvas.height; ++y) {
        const double v = (y + 0.5) / h;
        for (int x = 0; x < canvas.width; ++x) {
            const double u = (x + 0.5) / w;
            float value;
            if (v < kSkyEnd) {
                value = static_cast<float>(0.04 + 0.08 * v / kSkyEnd);
            } else {
                value = 0.55f;
                const double dx = x + 0.5 - starX;
                const double dy = y + 0.5 - starY;
                const double r = std::sqrt(dx * dx + dy * dy);
                if (r < starRadius) {
                    // The sine goes through 36 periods around the circle, giving 36 light and 36
                    // dark wedges of 5 degrees each.
                    value = std::sin(36.0 * std::atan2(dy, dx)) > 0 ? 0.92f : 0.08f;
                } else if (u > 0.5 && u < 0.96 && v > 0.5 && v < 0.86) {
                    // The area is 0.36 high and holds 8 bands of 0.045, the last 0.010 of each
                    // being a light gap. At v = 0.60 the band is 2 and inBand is 0.01, so bars
                    // with a period of 12 are drawn.
                    const int band = static_cast<int>((v - 0.5) / 0.045);
                    const double inBand = (v - 0.5) - band * 0.045;
                    value = 0.95f;
                    if (band < static_cast<int>(kPeriods.size()) && inBand < 0.035) {
                        const double period = kPeriods[static_cast<size_t>(band)] * scale;
                        // Left of 0.72 the pattern varies with x and gives vertical bars; right of
                        // 0.74 it varies with y and gives horizontal ones. The strip between them
                        // stays light.
                        const double along = u < 0.72 ? (x + 0.5) : (y + 0.5);
                        if (u < 0.72 || u > 0.74) {
                            value = std::fmod(along, period) < period / 2 ? 0.05f : 0.95f;
                        }
                    }
                }
            }
            canvas.at(x, y) = value;
        }
    }
}

// `left` and `top` are fractions of the canvas, `cell` is the size of one glyph dot in pixels. A
// character takes 6 cells, five for the glyph and one as a gap: 20 characters at cell 12 are 1440
// pixels wide and 84 high. What lies outside the canvas is clipped.
void paintText(Canvas& canvas, std::string_view text, double left, double top, double cell,
               float ink) {
    const int x0 = static_cast<int>(left * canvas.width);
    const int y0 = static_cast<int>(top * canvas.height);
    const int textWidth = static_cast<int>(text.size() * 6 * cell);
    const int textHeight = static_cast<int>(7 * cell);
    for (int y = std::max(0, y0); y < std::min(canvas.height, y0 + textHeight); ++y) {
        // Going from the pixel back to the dot lets `cell` be fractional, as it is for pictures of
        // other widths.
        const int row = static_cast<int>((y - y0) / cell);
        for (int x = std::max(0, x0); x < std::min(canvas.width, x0 + textWidth); ++x) {
            const int column = static_cast<int>((x - x0) / cell);
            const size_t index = static_cast<size_t>(column / 6);
            const int inGlyph = column % 6;
            if (index < text.size() && inGlyph < 5 && row < 7 &&
                glyphBit(text[index], inGlyph, row)) {
                canvas.at(x, y) = ink;
            }
        }
    }
}

// Each star draws its x, y and brightness in that order from one fixed seed, so changing the
// number or order of draws moves all the stars after it. Positions scale with the canvas, which
// keeps the same sky at different sizes.
void paintStars(Canvas& canvas) {
    SplitMix random{0x5EEDF00Dull};
    const double scale = canvas.width / kLargeWidth;
    // The lower bound keeps stars from shrinking to almost nothing in small pictures. At full
    // width sigma is 1.1 and reach is 4 pixels; at three sigma the spot has faded to about 1
    // percent of its peak.
    const double sigma = std::max(0.6, 1.1 * scale);
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    const int skyHeight = static_cast<int>(kSkyEnd * canvas.height);
    for (int i = 0; i < 700; ++i) {
        const double cx = random.unit() * canvas.width;
        const double cy = random.unit() * skyHeight * 0.96;
        // The product of two draws favours faint stars: peaks run from 0.25 to 1 but average about
        // 0.44.
        const double peak = 0.25 + 0.75 * random.unit() * random.unit();
        for (int y = std::max(0, static_cast<int>(cy) - reach);
             y <= std::min(skyHeight - 1, static_cast<int>(cy) + reach); ++y) {
            for (int x = std::max(0, static_cast<int>(cx) - reach);
                 x <= std::min(canvas.width - 1, static_cast<int>(cx) + reach); ++x) {
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                const double add = peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                // Light is added to what is there, so overlapping stars brighten each other up to
                // full white.
                canvas.at(x, y) = std::min(1.0f, canvas.at(x, y) + static_cast<float>(add));
            }
        }
    }
}

// A box filter with a fractional radius: weight 1 on the 2b + 1 middle taps and `f` on the two
// taps beyond them, so the blur grows smoothly rather than in whole-pixel steps.
struct Box {
    int b;
    float f;
    float norm() const { return 1.0f / (2.0f * b + 1.0f + 2.0f * f); }
};

// The box whose variance is `variance`.
Box boxFor(double variance) {
    // Finds the largest whole radius whose variance does not exceed the wanted one; the outer taps
    // then supply the remainder.
    int b = 0;
    // The variance of the plain box of radius b is b(b + 1) / 3.
    while ((b + 1.0) * (b + 2.0) / 3.0 <= variance) {
        ++b;
    }
    const double taps = 2.0 * b + 1.0;
    // `moment` is the sum of squared offsets of the full taps, `edge` the squared offset of an
    // outer tap. f solves (moment + 2 f edge) / (taps + 2 f) = variance. For variance 1, b is 1,
    // taps 3, moment 2 and edge 4, so f is 1/6. The divisor stays positive because the loop ends
    // with the variance below edge.
    const double moment = b * (b + 1.0) * (2.0 * b + 1.0) / 3.0;
    const double edge = (b + 1.0) * (b + 1.0);
    const double f = (variance * taps - moment) / (2.0 * (edge - variance));
    return {b, static_cast<float>(std::clamp(f, 0.0, 1.0))};
}

// One pass along rows, edges clamped.
void boxRows(Canvas& canvas, Box box, std::vector<float>& line) {
    const int w = canvas.width;
    const int r = box.b;
    line.resize(static_cast<size_t>(w));
    const float norm = box.norm();
    const auto at = [&](int x) { return line[static_cast<size_t>(std::clamp(x, 0, w - 1))]; };
    for (int y = 0; y < canvas.height; ++y) {
        float* row = &canvas.at(0, y);
        // The row is overwritten in place, so the filter reads from a copy; otherwise later pixels
        // would take in values already blurred.
        std::copy(row, row + w, line.begin());
        double sum = 0;
        for (int k = -r; k <= r; ++k) {
            sum += at(k);
        }
        for (int x = 0; x < w; ++x) {
            row[x] = (static_cast<float>(sum) + box.f * (at(x - r - 1) + at(x + r + 1))) * norm;
            // Slides the window to x + 1 after the output is written: the tap entering on the
            // right is added, the one leaving on the left removed. The cost per pixel thus does
            // not grow with the radius.
            sum += at(x + r + 1) - at(x - r);
        }
    }
}

// The same along columns, keeping one running sum per column so memory is read row-wise; the
// result goes to `scratch`, which then becomes the canvas.
void boxColumns(Canvas& canvas, Box box, std::vector<double>& sums, std::vector<float>& scratch) {
    const int w = canvas.width;
    const int h = canvas.height;
    const int r = box.b;
    const std::vector<float>& source = canvas.luma;
    scratch.resize(source.size());
    sums.assign(static_cast<size_t>(w), 0.0);
    const auto row = [&](int y) {
        return &source[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w];
    };
    // Fills the window for row 0. Rows above the picture are clamped to row 0, which is therefore
    // counted r + 1 times.
    for (int k = -r; k <= r; ++k) {
        const float* in = row(k);
        for (int x = 0; x < w; ++x) {
            sums[static_cast<size_t>(x)] += in[x];
        }
    }
    const float norm = box.norm();
    for (int y = 0; y < h; ++y) {
        float* out = &scratch[static_cast<size_t>(y) * w];
        const float* above = row(y - r - 1);
        const float* below = row(y + r + 1);
        const float* drop = row(y - r);
        for (int x = 0; x < w; ++x) {
            out[x] =
                (static_cast<float>(sums[static_cast<size_t>(x)]) + box.f * (above[x] + below[x])) *
                norm;
            sums[static_cast<size_t>(x)] += below[x] - drop[x];
        }
    }
    // Swapped only after the last row, since the rows still to come read the unblurred source. The
    // old storage becomes the scratch space of the next pass.
    canvas.luma.swap(scratch);
}

}  // namespace

// The phase lies between 0 and pi and the step between 0.3 and 0.6 radians per shot. The absolute
// sine repeats after pi, so sharp focus comes round about every 5 to 10 shots, and the radius
// stays within kMaxBlur. A shot's value needs no earlier shots to be computed.
double focusSweepRadius(uint32_t seed, uint32_t shot) {
    SplitMix random{seed};
    const double phase = random.unit() * kPi;
    const double step = 0.3 + 0.3 * random.unit();
    return kMaxBlur * std::fabs(std::sin(phase + step * shot));
}

Picture renderScene(int width, int height, double blurRadius,
                    const std::function<void(int)>& progress) {
    const auto report = [&progress](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    Canvas canvas{width, height, std::vector<float>(static_cast<size_t>(width) * height)};
    paintBoard(canvas);
    report(20);
    const double scale = width / kLargeWidth;
    paintText(canvas, "KELVO SIMULATED DSLR", 0.52, 0.10, 12 * scale, 0.85f);
    paintText(canvas, "FOCUS TEST 0123456789", 0.52, 0.20, 7 * scale, 0.75f);
    paintText(canvas, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", 0.05, 0.905, 5 * scale, 0.1f);
    paintText(canvas, "SHARP EDGES SHOW THE BEST FOCUS", 0.05, 0.95, 3 * scale, 0.1f);
    // Stars add to the canvas and so follow the board, but they come before the blur, which has to
    // defocus them along with the rest.
    paintStars(canvas);
    report(40);

    // Three box passes approach a Gaussian; a defocus disc of radius R spreads R * R / 4 per
    // axis, shared out over the passes.
    const double radius = blurRadius * scale;
    // Variances of successive passes add up, so each of the three gets a third of R * R / 4. A
    // radius of 6 gives 3 per pass, which is a box with b = 2 and f of about 0.42.
    const Box box = boxFor(radius * radius / 12.0);
    // A radius of 0 gives b = 0 and f = 0, a filter that changes nothing, so the passes are
    // skipped.
    if (box.b > 0 || box.f > 0) {
        std::vector<float> line;
        std::vector<double> sums;
        std::vector<float> scratch;
        for (int pass = 0; pass < 3; ++pass) {
            boxRows(canvas, box, line);
            boxColumns(canvas, box, sums, scratch);
        }
    }
    report(70);

    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const int skyRows = static_cast<int>(kSkyEnd * height);
    for (int y = 0; y < height; ++y) {
        // A cool night sky above, warm paper below.
        const float tint[3] = {y < skyRows ? 0.85f : 1.0f, y < skyRows ? 0.93f : 0.98f,
                               y < skyRows ? 1.12f : 0.92f};
        uint8_t* out = &picture.rgb[static_cast<size_t>(y) * width * 3];
        const float* in = &canvas.at(0, y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Adding 0.5 rounds to nearest. The clamp is needed because the blue tint of the
                // sky exceeds 1: a full white star would reach about 286, which does not fit in a
                // byte.
                const float value = std::clamp(in[x] * tint[c] * 255.0f + 0.5f, 0.0f, 255.0f);
                out[3 * x + c] = static_cast<uint8_t>(value);
            }
        }
    }
    report(100);
    return picture;
}

// Compares the green channel alone, at offset 1 of each triple. The result also depends on content
// and size, so it ranks pictures of the same scene at the same size. A picture without a
// horizontal pair gives 0, which also avoids dividing by zero.
double sharpness(const Picture& picture) {
    if (picture.width < 2 || picture.height < 1) {
        return 0;
    }
    double sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = &picture.rgb[static_cast<size_t>(y) * picture.width * 3];
        for (int x = 1; x < picture.width; ++x) {
            const double d = static_cast<double>(row[3 * x + 1]) - row[3 * (x - 1) + 1];
            sum += d * d;
        }
    }
    return sum / (static_cast<double>(picture.width - 1) * picture.height);
}

}  // namespace qxsim
