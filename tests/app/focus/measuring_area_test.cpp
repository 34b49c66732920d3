/*
 * Checks which part of a picture is measured: the magnifier if it touches the picture, else the
 * frame the user dragged, else the central quarter. A frame is kept as shares of the picture it
 * was dragged on, which lets it carry over to pictures of another size and into the settings.
 * setFrame tells by its result whether the drag was usable, and a rejected one leaves the earlier
 * frame in place.
 */
#include "focus/measuring_area.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using sharpline::MeasuringArea;

class MeasuringAreaTest : public QObject {
    Q_OBJECT
  private slots:
    void areaFollowsMagnifierThenFrameThenCentre_data();
    void areaFollowsMagnifierThenFrameThenCentre();
    void frameIsNormalisedAndClicksAreIgnored();
    void frameOutlivesTheSession();
};

void MeasuringAreaTest::areaFollowsMagnifierThenFrameThenCentre_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<std::optional<QRect>>("magnifier");
    QTest::addColumn<std::optional<QRect>>("frame");
    QTest::addColumn<QRect>("area");
    using R = std::optional<QRect>;
    const QSize large(3072, 2048);
    QTest::newRow("nothing: the central quarter")
        << large << R() << R() << QRect(768, 512, 1536, 1024);
    // Half of 5 x 3, rounded down, is 2 x 1; the space left over is 3 and 2, and half of that puts
    // the corner at (1, 1).
    QTest::newRow("odd size") << QSize(5, 3) << R() << R() << QRect(1, 1, 2, 1);
    QTest::newRow("frame") << large << R() << R(QRect(10, 20, 300, 200)) << QRect(10, 20, 300, 200);
    QTest::newRow("magnifier over the frame")
        << large << R(QRect(100, 100, 61, 61)) << R(QRect(10, 20, 300, 200))
        << QRect(100, 100, 61, 61);
    // Only the part on the picture is kept: columns 0 to 30 and rows 2000 to 2047, so 31 x 48.
    QTest::newRow("magnifier half off the picture")
        << large << R(QRect(-30, 2000, 61, 61)) << R() << QRect(0, 2000, 31, 48);
    QTest::newRow("magnifier off the picture: the frame")
        << large << R(QRect(-100, -100, 61, 61)) << R(QRect(10, 20, 300, 200))
        << QRect(10, 20, 300, 200);
    QTest::newRow("magnifier off the picture: the centre")
        << QSize(1536, 1024) << R(QRect(2000, 100, 61, 61)) << R() << QRect(384, 256, 768, 512);
    // A frame dragged on the large picture covers the same part of a smaller one.
    QTest::newRow("frame on a smaller picture")
        << QSize(1536, 1024) << R() << R(QRect(1400, 900, 400, 400)) << QRect(700, 450, 200, 200);
    // Width and height scale separately, here by 1/3 and 1/2: 2000 / 3 rounds to 667 and 1024 / 3
    // to 341, while 1536 and 512 are halved.
    QTest::newRow("frame on a smaller picture, other shape")
        << QSize(1024, 1024) << R() << R(QRect(2000, 1536, 1024, 512)) << QRect(667, 768, 341, 256);
}

void MeasuringAreaTest::areaFollowsMagnifierThenFrameThenCentre() {
    QFETCH(QSize, picture);
    QFETCH(std::optional<QRect>, magnifier);
    QFETCH(std::optional<QRect>, frame);
    QFETCH(QRect, area);
    const QSize large(3072, 2048);
    MeasuringArea rules;
    if (frame) {
        // The frames in the table are given in coordinates of the large picture, whatever size is
        // measured afterwards.
        QVERIFY(rules.setFrame(*frame, large));
    }
    QCOMPARE(rules.areaFor(picture, magnifier), area);
    QCOMPARE(rules.areaFor(QSize(), magnifier), QRect(0, 0, 0, 0));
}

void MeasuringAreaTest::frameIsNormalisedAndClicksAreIgnored() {
    MeasuringArea rules;
    // Dragged up and to the left from (300, 200).
    const QSize picture(400, 300);
    QVERIFY(rules.setFrame(QRect(300, 200, -200, -150), picture));
    QCOMPARE(*rules.frameOn(picture), QRect(100, 50, 200, 150));
    // One side that is too short is enough for rejection, even with a height of 200.
    QVERIFY(!rules.setFrame(QRect(40, 40, 3, 200), picture));  // a click with a twitch
    QCOMPARE(*rules.frameOn(picture), QRect(100, 50, 200, 150));
    // A drag past the picture's edge keeps the part on it.
    QVERIFY(rules.setFrame(QRect(350, 250, 100, 100), picture));
    QCOMPARE(*rules.frameOn(picture), QRect(350, 250, 50, 50));
    QVERIFY(!rules.frameOn(QSize()));
    rules.reset();
    QVERIFY(!rules.hasFrame());
    QCOMPARE(rules.areaFor({400, 200}, std::nullopt), QRect(100, 50, 200, 100));
}

void MeasuringAreaTest::frameOutlivesTheSession() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        MeasuringArea rules;
        rules.setFrame(QRect(12, 34, 56, 78), QSize(1000, 1000));
        rules.save(settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    MeasuringArea restored;
    restored.load(settings);
    QCOMPARE(restored.frameOn(QSize(1000, 1000)), std::optional(QRect(12, 34, 56, 78)));
    QCOMPARE(restored.frameOn(QSize(500, 500)), std::optional(QRect(6, 17, 28, 39)));
    // Reset is remembered too, and so is nothing that is not a usable frame.
    restored.reset();
    restored.save(settings);
    MeasuringArea again;
    // Starts out with a frame, so the check shows that loading a remembered reset removes it and
    // does not merely leave things alone.
    again.setFrame(QRect(0, 0, 99, 99), QSize(100, 100));
    again.load(settings);
    QVERIFY(!again.hasFrame());
    settings.setValue(QStringLiteral("focus/measuringFrameShare"), QStringLiteral("garbage"));
    again.load(settings);
    QVERIFY(!again.hasFrame());
    // Starting at 0.5 with a width of 0.8, this share would end at 1.3, beyond the right edge of
    // the picture.
    settings.setValue(QStringLiteral("focus/measuringFrameShare"), QRectF(0.5, 0.5, 0.8, 0.2));
    again.load(settings);
    QVERIFY(!again.hasFrame());
}

QTEST_GUILESS_MAIN(MeasuringAreaTest)
#include "measuring_area_test.moc"
