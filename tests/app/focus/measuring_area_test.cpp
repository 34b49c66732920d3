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
    QTest::newRow("odd size") << QSize(5, 3) << R() << R() << QRect(1, 1, 2, 1);
    QTest::newRow("frame") << large << R() << R(QRect(10, 20, 300, 200)) << QRect(10, 20, 300, 200);
    QTest::newRow("magnifier over the frame")
        << large << R(QRect(100, 100, 61, 61)) << R(QRect(10, 20, 300, 200))
        << QRect(100, 100, 61, 61);
    QTest::newRow("magnifier half off the picture")
        << large << R(QRect(-30, 2000, 61, 61)) << R() << QRect(0, 2000, 31, 48);
    QTest::newRow("magnifier off the picture: the frame")
        << large << R(QRect(-100, -100, 61, 61)) << R(QRect(10, 20, 300, 200))
        << QRect(10, 20, 300, 200);
    QTest::newRow("magnifier off the picture: the centre")
        << QSize(1536, 1024) << R(QRect(2000, 100, 61, 61)) << R() << QRect(384, 256, 768, 512);
    QTest::newRow("frame cut by a smaller picture")
        << QSize(1536, 1024) << R() << R(QRect(1400, 900, 400, 400)) << QRect(1400, 900, 136, 124);
    QTest::newRow("frame off a smaller picture: the centre")
        << QSize(1536, 1024) << R() << R(QRect(2000, 1500, 400, 400)) << QRect(384, 256, 768, 512);
}

void MeasuringAreaTest::areaFollowsMagnifierThenFrameThenCentre() {
    QFETCH(QSize, picture);
    QFETCH(std::optional<QRect>, magnifier);
    QFETCH(std::optional<QRect>, frame);
    QFETCH(QRect, area);
    MeasuringArea rules;
    if (frame) {
        QVERIFY(rules.setFrame(*frame));
    }
    QCOMPARE(rules.areaFor(picture, magnifier), area);
    QCOMPARE(rules.areaFor(QSize(), magnifier), QRect(0, 0, 0, 0));
}

void MeasuringAreaTest::frameIsNormalisedAndClicksAreIgnored() {
    MeasuringArea rules;
    // Dragged up and to the left from (300, 200).
    QVERIFY(rules.setFrame(QRect(300, 200, -200, -150)));
    QCOMPARE(*rules.frame(), QRect(100, 50, 200, 150));
    QVERIFY(!rules.setFrame(QRect(40, 40, 3, 200)));  // a click with a twitch
    QCOMPARE(*rules.frame(), QRect(100, 50, 200, 150));
    rules.reset();
    QVERIFY(!rules.frame());
    QCOMPARE(rules.areaFor({400, 200}, std::nullopt), QRect(100, 50, 200, 100));
}

void MeasuringAreaTest::frameOutlivesTheSession() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        MeasuringArea rules;
        rules.setFrame(QRect(12, 34, 56, 78));
        rules.save(settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    MeasuringArea restored;
    restored.load(settings);
    QCOMPARE(restored.frame(), std::optional(QRect(12, 34, 56, 78)));
    // Reset is remembered too, and so is nothing that is not a usable frame.
    restored.reset();
    restored.save(settings);
    MeasuringArea again;
    again.setFrame(QRect(0, 0, 99, 99));
    again.load(settings);
    QVERIFY(!again.frame());
    settings.setValue(QStringLiteral("focus/measuringFrame"), QStringLiteral("garbage"));
    again.load(settings);
    QVERIFY(!again.frame());
    settings.setValue(QStringLiteral("focus/measuringFrame"), QRect(5, 5, 1, 1));
    again.load(settings);
    QVERIFY(!again.frame());
}

QTEST_GUILESS_MAIN(MeasuringAreaTest)
#include "measuring_area_test.moc"
