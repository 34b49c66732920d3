// What the user chose is there again in the next run: the save folder, the figure, the interval,
// the windows' places and the camera's quality/size and shutter speed; the design's defaults on
// first use.
#include "camera/camera_settings.h"
#include "camera/remembered.h"
#include "camera/save_folder.h"
#include "release_harness.h"

#include <QSlider>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

// Checks kept settings from both ends: the widgets show them, and the connection sends them to the
// camera. The expected camera calls are built as text by setFormatCall and setTvCall and looked up
// in the call log, so the log must still hold the calls made while connecting.
// startAndConnectLogged provides that state. initTestCase has to run first, since it moves the
// settings away from the user's own before a window is made.
class RememberedSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void firstUseConnectsWithTheDesignDefaults();
    void theNextRunHasWhatTheUserChose();
    void unusableKeptValuesFallBackToTheDefaults();
};

namespace {

constexpr int kChosenQuality = 0;
constexpr int kChosenShutter = 3;

// Call this only after connecting, because the source number in the expected text is read from the
// live connection. The entry is a list index, which formatPairFor turns into the quality and size
// the camera is given.
QString setFormatCall(const Harness& h, int entry) {
    const FormatPair pair = formatPairFor(entry);
    return QStringLiteral("QXSetImageFormatAttribute(%1,%2,%3)")
        .arg(h.connection().source())
        .arg(pair.quality)
        .arg(pair.size);
}

QString setTvCall(const Harness& h, int entry) {
    return QStringLiteral("QXSetTvValue(%1,%2)")
        .arg(h.connection().source())
        .arg(shutterCodeFor(entry));
}

// Starts the window and connects; the calls of the connection stay in the log.
bool startAndConnectLogged(Harness& h) {
    if (!h.window->startUp()) {
        return false;
    }
    h.connectButton()->click();
    return h.connection().connected();
}

}  // namespace

void RememberedSettingsTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);  // never the user's own settings
    QCoreApplication::setOrganizationName(QStringLiteral("SharplineTests"));
    // If a chosen entry equalled its default, the next run could not show whether it was
    // remembered, and the checks that the default was not sent would contradict the others.
    QVERIFY(kChosenQuality != kEntrySmallNormal && kChosenShutter != kEntryThreeSeconds);
}

void RememberedSettingsTest::firstUseConnectsWithTheDesignDefaults() {
    Harness h;
    QVERIFY(startAndConnectLogged(h));
    QVERIFY(callLog().contains(setFormatCall(h, kEntrySmallNormal)));
    QVERIFY(callLog().contains(setTvCall(h, kEntryThreeSeconds)));
    QCOMPARE(h.find<QSlider>("Slider1")->value(), 8);
    QCOMPARE(h.find<QLineEdit>("txtSavePath")->text(), defaultSaveFolder());
    QCOMPARE(h.find<QComboBox>("cboFigure")->currentIndex(), 0);
}

void RememberedSettingsTest::theNextRunHasWhatTheUserChose() {
    // Declared outside the block so that the folder still exists in the second run. A kept folder
    // that is gone would be replaced by the default, as the last test shows.
    QTemporaryDir folder;
    const QRect placed(120, 90, 1000, 760);
    {
        ReleaseHarness h;
        QVERIFY(h.connectWithFolder());
        h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
        h.chooseQuality(kChosenQuality);
        auto* shutter = h.find<QComboBox>("lbShutterSpeed");
        shutter->setCurrentIndex(kChosenShutter);
        // QComboBox emits activated only when the user picks an entry, not from setCurrentIndex,
        // so the test emits it itself.
        emit shutter->activated(kChosenShutter);
        h.find<QSlider>("Slider1")->setValue(5);
        h.find<QComboBox>("cboFigure")->setCurrentIndex(1);
        h.window->show();
        h.window->setGeometry(placed);
        QTRY_COMPARE(h.window->geometry(), placed);
    }
    // The first window is gone by now, as its block has ended, so these values can only come from
    // what was kept.
    Harness next("libQXSDK.so", false);
    QVERIFY(startAndConnectLogged(next));
    // Connecting asks for the user's choices, not SMALL/NORMAL and 3 s.
    QVERIFY(callLog().contains(setFormatCall(next, kChosenQuality)));
    // Finding the chosen format alone would also pass if the default had been sent as well; this
    // rules that out.
    QVERIFY(!callLog().contains(setFormatCall(next, kEntrySmallNormal)));
    QVERIFY(callLog().contains(setTvCall(next, kChosenShutter)));
    QVERIFY(!callLog().contains(setTvCall(next, kEntryThreeSeconds)));
    QCOMPARE(next.modelQuality(), qualitySizeEntries().at(kChosenQuality));
    QCOMPARE(next.modelShutterSpeed(), shutterSpeedEntries().at(kChosenShutter));
    QCOMPARE(next.find<QSlider>("Slider1")->value(), 5);
    QCOMPARE(next.find<QLineEdit>("txtSavePath")->text(), folder.path() + QLatin1Char('/'));
    QCOMPARE(next.find<QComboBox>("cboFigure")->currentIndex(), 1);
    QCOMPARE(next.window->geometry(), placed);
}

void RememberedSettingsTest::unusableKeptValuesFallBackToTheDefaults() {
    // Removes what the previous test kept, so that only the four values below are in play.
    remembered::forgetAll();
    remembered::setSaveFolder(QStringLiteral("/no/such/folder/"));
    remembered::setIntervalSeconds(99);
    // The two entries try both sides of the list, an index far too high and a negative one. Each
    // must lead to the same camera call as on first use.
    remembered::setEntry(QStringLiteral("QualitySize"), 1000);
    remembered::setEntry(QStringLiteral("ShutterSpeed"), -4);
    Harness h("libQXSDK.so", false);
    QVERIFY(startAndConnectLogged(h));
    QCOMPARE(h.find<QLineEdit>("txtSavePath")->text(), defaultSaveFolder());
    QCOMPARE(h.find<QSlider>("Slider1")->value(), 8);
    QVERIFY(callLog().contains(setFormatCall(h, kEntrySmallNormal)));
    QVERIFY(callLog().contains(setTvCall(h, kEntryThreeSeconds)));
}

QTEST_MAIN(RememberedSettingsTest)
#include "remembered_settings_test.moc"
