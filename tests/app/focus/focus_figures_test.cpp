/*
 * Tests the figures that tell how sharp a picture is, on planes whose right answer is known
 * because the test paints them. Small pictures check how an area is cut out and turned into luma,
 * bars check the contrast figure, and fields of Gaussian stars check star counting and the
 * half-flux radius against theory. The star painter returns how many stars it placed, and the
 * tests compare that with the number found, so a missed star and a false one both show up. Noise
 * comes from fixed seeds, which makes a failure repeatable.
 */
#include "focus/focus_figures.h"
#include "focus/contrast_figure.h"
#include "focus/luma_plane.h"
#include "focus/star_hfr.h"

#include <QTest>

#include <cmath>
#include <random>

using namespace sharpline;

namespace {

constexpr double kHalfFluxPerSigma = 1.1774100225154747;  // sqrt(2 ln 2)

LumaPlane flatPlane(int width, int height, uint8_t level) {
    // Pixels are stored row by row, so the pixel at x, y has index y * width + x. The cast makes
    // the product a size_t before it is multiplied.
    return {width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height, level)};
}

// A sky at `sky` levels with Gaussian noise of `noise` levels and Gaussian stars of width
// `sigma` on a grid, each at a random sub-pixel position; returns the number of stars.
int paintStarField(LumaPlane& plane, double sigma, double sky, double noise, double peak,
                   uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::normal_distribution<double> grain(0.0, noise);
    // Light is summed as doubles and turned into bytes once at the end, so the faint edges of a
    // star are not rounded away one by one.
    std::vector<double> level(plane.pixels.size(), sky);
    // Each star is painted out to 5 sigma, so a pitch of 10 sigma plus 16 keeps neighbours apart.
    // Sigma 2 gives a pitch of 36 and a reach of 10. Starting one pitch in and stopping one pitch
    // short also keeps the painting inside the plane without a bounds check.
    const int pitch = static_cast<int>(std::ceil(10 * sigma)) + 16;
    int stars = 0;
    for (int cy = pitch; cy + pitch <= plane.height; cy += pitch) {
        for (int cx = pitch; cx + pitch <= plane.width; cx += pitch) {
            const double x0 = cx + jitter(random);
            const double y0 = cy + jitter(random);
            const int reach = static_cast<int>(std::ceil(5 * sigma));
            for (int y = cy - reach; y <= cy + reach; ++y) {
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    // Pixel x is sampled at its centre, x + 0.5.
                    const double dx = x + 0.5 - x0;
                    const double dy = y + 0.5 - y0;
                    level[static_cast<std::size_t>(y) * plane.width + x] +=
                        peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                }
            }
            ++stars;
        }
    }
    // Noise can push a level below 0 or above 255; without the clamp the cast would wrap, turning
    // 256 into black.
    for (std::size_t i = 0; i < level.size(); ++i) {
        plane.pixels[i] =
            static_cast<uint8_t>(std::clamp(std::lround(level[i] + grain(random)), 0L, 255L));
    }
    return stars;
}

}  // namespace

class FocusFiguresTest : public QObject {
    Q_OBJECT
  private slots:
    void lumaOfTakesTheClippedArea_data();
    void lumaOfTakesTheClippedArea();
    void contrastIgnoresExposureAndFallsWithBlur();
    void contrastIsZeroWithoutGradientOrSize();
    void halfFluxRadiusOfGaussianStars_data();
    void halfFluxRadiusOfGaussianStars();
    void onlyRoundUnsaturatedBlobsCountAsStars();
    void noStarsInNoiseOrOnAFlatPlane();
};

void FocusFiguresTest::lumaOfTakesTheClippedArea_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("firstLuma");
    // The picture is 8 x 6: red left half, blue right half.
    QTest::newRow("inside") << int(QImage::Format_RGB32) << QRect(1, 1, 3, 2) << QSize(3, 2) << 77;
    // Columns 6 and 7 and rows 4 and 5 are what remains of this area, hence 2 x 2. Red gives a
    // luma of 77 and blue 29, so the first value also tells which half was read.
    QTest::newRow("over the right edge")
        << int(QImage::Format_RGB32) << QRect(6, 4, 10, 10) << QSize(2, 2) << 29;
    // -1 marks a row with no first pixel to compare.
    QTest::newRow("off the picture")
        << int(QImage::Format_RGB32) << QRect(20, 20, 4, 4) << QSize(0, 0) << -1;
    // The area starts two pixels left of the picture, so 2 of its 4 columns remain. The format has
    // three bytes to a pixel instead of four.
    QTest::newRow("other pixel format")
        << int(QImage::Format_RGB888) << QRect(-2, 0, 4, 1) << QSize(2, 1) << 77;
}

void FocusFiguresTest::lumaOfTakesTheClippedArea() {
    QFETCH(int, format);
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QFETCH(int, firstLuma);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 4; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    const LumaPlane plane = lumaOf(picture.convertToFormat(QImage::Format(format)), area);
    QCOMPARE(QSize(plane.width, plane.height), size);
    QCOMPARE(plane.pixels.size(), std::size_t(size.width() * size.height()));
    // An empty plane has no pixel at 0, 0 to read.
    if (firstLuma >= 0) {
        QCOMPARE(int(plane.at(0, 0)), firstLuma);
    }
}

void FocusFiguresTest::contrastIgnoresExposureAndFallsWithBlur() {
    // Vertical bars, sharp, then softened by a 3-tap mean, then at half the exposure.
    LumaPlane sharp = flatPlane(64, 32, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Bars 4 pixels wide at 40 and 200. Both levels are even, so halving them gives
            // exactly 20 and 100 with no rounding to disturb the comparison.
            sharp.pixels[static_cast<std::size_t>(y) * 64 + x] = (x / 4) % 2 ? 200 : 40;
        }
    }
    LumaPlane soft = sharp;
    LumaPlane dim = sharp;
    for (int y = 0; y < 32; ++y) {
        // The first and last columns lack a neighbour and stay as they are. The mean reads from
        // the sharp plane, not from pixels already softened: an edge of 40, 40, 200 becomes 93.
        for (int x = 1; x < 63; ++x) {
            soft.pixels[static_cast<std::size_t>(y) * 64 + x] = static_cast<uint8_t>(
                (sharp.at(x - 1, y) + sharp.at(x, y) + sharp.at(x + 1, y)) / 3);
        }
        for (int x = 0; x < 64; ++x) {
            dim.pixels[static_cast<std::size_t>(y) * 64 + x] = sharp.at(x, y) / 2;
        }
    }
    const double sharpFigure = contrastFigure(sharp);
    QVERIFY(sharpFigure > 0);
    // Halving the light must move the figure by less than 1 percent, while the blur must cost it
    // more than a fifth.
    QVERIFY2(std::fabs(contrastFigure(dim) / sharpFigure - 1) < 0.01, "exposure moved it");
    QVERIFY(contrastFigure(soft) < 0.8 * sharpFigure);
}

void FocusFiguresTest::contrastIsZeroWithoutGradientOrSize() {
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 nothing but an exact zero
    // passes. A division by the brightness of an all-black plane would show up here as NaN.
    QCOMPARE(contrastFigure(flatPlane(16, 16, 128)), 0.0);
    QCOMPARE(contrastFigure(flatPlane(16, 16, 0)), 0.0);
    // This plane does have a bright pixel, but two rows are too few for the figure.
    LumaPlane thin = flatPlane(16, 2, 0);
    thin.pixels[3] = 255;
    QCOMPARE(contrastFigure(thin), 0.0);
    QCOMPARE(contrastFigure(LumaPlane{}), 0.0);
}

void FocusFiguresTest::halfFluxRadiusOfGaussianStars_data() {
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("peak");
    for (const double sigma : {1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0}) {
        QTest::addRow("sigma %.1f", sigma) << sigma << 120.0;
    }
    // The peak is 25 levels over a sky with noise of 2, against 120 in the other rows.
    QTest::newRow("sigma 2, faint") << 2.0 << 25.0;
}

void FocusFiguresTest::halfFluxRadiusOfGaussianStars() {
    QFETCH(double, sigma);
    QFETCH(double, peak);
    LumaPlane plane = flatPlane(640, 480, 0);
    const int placed = paintStarField(plane, sigma, 30, 2.0, peak, 1234);
    const StarFigure figure = starHalfFluxRadius(plane);
    // An exact match: noise counted as a star fails as surely as a star missed.
    QCOMPARE(figure.stars, placed);
    QVERIFY(figure.halfFluxRadius.has_value());
    const double truth = kHalfFluxPerSigma * sigma;
    QVERIFY2(
        std::fabs(*figure.halfFluxRadius / truth - 1) <= 0.05,
        qPrintable(QStringLiteral("measured %1, true %2").arg(*figure.halfFluxRadius).arg(truth)));
}

void FocusFiguresTest::onlyRoundUnsaturatedBlobsCountAsStars() {
    LumaPlane plane = flatPlane(640, 480, 0);
    const int placed = paintStarField(plane, 2.0, 30, 2.0, 120, 99);
    // A bright line, a bright square block and a saturated star, each away from the grid.
    for (int x = 40; x < 600; ++x) {
        plane.pixels[static_cast<std::size_t>(470) * 640 + x] = 200;
        plane.pixels[static_cast<std::size_t>(471) * 640 + x] = 200;
    }
    for (int y = 2; y < 14; ++y) {
        for (int x = 300; x < 330; ++x) {
            plane.pixels[static_cast<std::size_t>(y) * 640 + x] = 180;
        }
    }
    for (int y = 4; y < 12; ++y) {
        for (int x = 600; x < 608; ++x) {
            plane.pixels[static_cast<std::size_t>(y) * 640 + x] = 255;
        }
    }
    const StarFigure figure = starHalfFluxRadius(plane);
    // The count shows that all three shapes were turned away, and the radius that they did not
    // pull the figure off.
    QCOMPARE(figure.stars, placed);
    QVERIFY(std::fabs(*figure.halfFluxRadius / (2.0 * kHalfFluxPerSigma) - 1) <= 0.05);
}

void FocusFiguresTest::noStarsInNoiseOrOnAFlatPlane() {
    LumaPlane noise = flatPlane(400, 300, 0);
    // Sigma 50 makes the pitch 516, more than the plane's 300 rows, so the loops place nothing.
    QCOMPARE(paintStarField(noise, 50.0, 40, 3.0, 0, 5), 0);  // pitch too wide: noise only
    for (const LumaPlane& plane :
         {noise, flatPlane(400, 300, 17), flatPlane(8, 8, 0), LumaPlane{}}) {
        const StarFigure figure = starHalfFluxRadius(plane);
        QCOMPARE(figure.stars, 0);
        QVERIFY(!figure.halfFluxRadius.has_value());
    }
    // With no picture, the star figure has no value at all, while contrast has one and it is 0.
    const FocusFigures figures = measureFocus(QImage(), QRect(0, 0, 10, 10));
    QVERIFY(!figures.value(FigureKind::StarHfr).has_value());
    QCOMPARE(*figures.value(FigureKind::Contrast), 0.0);
}

// QImage works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(FocusFiguresTest)
#include "focus_figures_test.moc"
