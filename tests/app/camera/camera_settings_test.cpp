// The list tables and text forms of the camera settings.
#include "camera/camera_settings.h"

#include <QtTest>

using namespace sharpline;

// Checks the plain lookups between camera codes, list positions and shown texts. The tests named
// in a _data slot run once per row and fetch the columns by name; the others walk a whole table
// and check that going from entry to code and back ends at the same entry. They share no state, so
// they can run in any order or alone. No application object is created, so a test added here must
// not need an event loop or widgets.
class CameraSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void statusesAreUpperCaseHexWithoutLeadingZeros_data();
    void statusesAreUpperCaseHexWithoutLeadingZeros();
    void qualityEntriesNameTheFormatTheySet();
    void cameraFormatPicksTheListEntry_data();
    void cameraFormatPicksTheListEntry();
    void shutterEntriesAndCodesMapBothWays();
    void codesOutsideTheTableHaveNoEntry_data();
    void codesOutsideTheTableHaveNoEntry();
    void shootingModesHaveTheirNames_data();
    void shootingModesHaveTheirNames();
    void onlyTheManualModesPassTheGuard();
    void valuesOutsideTheNamesAreUnknown();
};

void CameraSettingsTest::statusesAreUpperCaseHexWithoutLeadingZeros_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("one digit") << 7 << "7";
    QTest::newRow("letters upper case") << 0xABCDEF << "ABCDEF";
    QTest::newRow("no leading zeros") << 0x00020007 << "20007";
    // A negative status is shown as its 32-bit pattern, so -1 gives eight digits, not a minus sign
    // and not sixteen digits.
    QTest::newRow("minus one") << -1 << "FFFFFFFF";
    QTest::newRow("most negative") << int(0x80000000) << "80000000";
}

void CameraSettingsTest::statusesAreUpperCaseHexWithoutLeadingZeros() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(hexStatus(status), text);
}

void CameraSettingsTest::qualityEntriesNameTheFormatTheySet() {
    const QStringList& entries = qualitySizeEntries();
    QCOMPARE(entries.size(), 7);
    for (int i = 0; i < entries.size(); ++i) {
        // The fallback selection passed below is -1, so an entry whose pair is not recognised
        // comes back as -1 and fails, rather than passing by echoing i.
        const FormatPair pair = formatPairFor(i);
        // Reading back what an entry set selects that entry again.
        QCOMPARE(qualitySizeEntryFor(pair.quality, pair.size, -1), i);
        // Each entry says in words what the camera is set to.
        const QString said = i == kEntryRaw ? imageQualityName(pair.quality)
                                            : imageSizeName(pair.size) + QLatin1Char('/') +
                                                  imageQualityName(pair.quality);
        // The RAW entry shows the quality name alone; the others join size and quality with a
        // slash, as in "Small" and "Normal" giving SMALL/NORMAL. Renaming either part therefore
        // means changing the list too.
        QCOMPARE(entries.at(i), said.toUpper());
    }
    // The RAW refusal and the connect default rely on these two.
    QCOMPARE(imageQualityName(formatPairFor(kEntryRaw).quality), QStringLiteral("Raw"));
    QCOMPARE(entries.at(kEntrySmallNormal), QStringLiteral("SMALL/NORMAL"));
}

// Here current is the entry selected beforehand and entry the one expected. Where a row expects a
// match, the two differ, so keeping the old selection cannot pass for a match.
void CameraSettingsTest::cameraFormatPicksTheListEntry_data() {
    QTest::addColumn<uint>("quality");
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("entry");
    QTest::newRow("economy large is normal") << 1u << 0u << 3 << 2;
    // An unknown quality counts as normal, while an unknown size, in the last row, leaves the
    // selection alone.
    QTest::newRow("unknown quality medium is normal") << 9u << 1u << 0 << 4;
    QTest::newRow("fine small") << 3u << 2u << 0 << 5;
    QTest::newRow("raw whatever the size") << 4u << 2u << 6 << 0;
    QTest::newRow("superfine keeps the selection") << 5u << 0u << 3 << 3;
    // With nothing selected, keeping the selection means -1 is handed back unchanged.
    QTest::newRow("superfine with none selected") << 5u << 1u << -1 << -1;
    QTest::newRow("medium1 keeps the selection") << 3u << 5u << 6 << 6;
    QTest::newRow("medium2 keeps the selection") << 2u << 6u << 1 << 1;
    QTest::newRow("unknown size keeps the selection") << 3u << 3u << 2 << 2;
}

void CameraSettingsTest::cameraFormatPicksTheListEntry() {
    QFETCH(uint, quality);
    QFETCH(uint, size);
    QFETCH(int, current);
    QFETCH(int, entry);
    QCOMPARE(qualitySizeEntryFor(quality, size, current), entry);
}

void CameraSettingsTest::shutterEntriesAndCodesMapBothWays() {
    const QStringList& entries = shutterSpeedEntries();
    QCOMPARE(entries.size(), 35);
    QCOMPARE(entries.first(), QStringLiteral("30"));
    QCOMPARE(entries.at(kEntryThreeSeconds), QStringLiteral("3"));
    QCOMPARE(entries.at(11), QStringLiteral(".7"));
    QCOMPARE(entries.last(), QStringLiteral("1/4000"));
    QCOMPARE(shutterCodeFor(kEntryThreeSeconds), 44u);
    // Codes start at 16 and rise by 4 per entry: entry 7 has 16 + 28 = 44, and the last, 34, has
    // 152.
    for (int p = 0; p < entries.size(); ++p) {
        QCOMPARE(shutterCodeFor(p), uint32_t(16 + 4 * p));
        QCOMPARE(shutterSpeedEntryFor(shutterCodeFor(p)), p);
    }
}

void CameraSettingsTest::codesOutsideTheTableHaveNoEntry_data() {
    QTest::addColumn<uint>("code");
    // Lies between 16 (entry 0) and 20 (entry 1); a code must match exactly and is not rounded to
    // a neighbour.
    QTest::newRow("between entries") << 18u;
    QTest::newRow("below the table") << 12u;
    QTest::newRow("zero") << 0u;
    // This is 16 + 4 * 35, so it fits the spacing but lies one entry past the end; a divisibility
    // check alone would let it in.
    QTest::newRow("past the last") << 156u;
    QTest::newRow("huge") << 0xFFFFFFFFu;
}

void CameraSettingsTest::codesOutsideTheTableHaveNoEntry() {
    QFETCH(uint, code);
    QCOMPARE(shutterSpeedEntryFor(code), -1);
}

void CameraSettingsTest::shootingModesHaveTheirNames_data() {
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("name");
    // The ends of both ranges and the gaps around them.
    QTest::newRow("first") << 0u << "Auto";
    QTest::newRow("manual") << 4u << "Manual";
    QTest::newRow("last of the first range") << 7u << "Bulb";
    QTest::newRow("after the first range") << 8u << "Invalid";
    QTest::newRow("before the second range") << 100u << "Invalid";
    QTest::newRow("first of the second range") << 101u << "Manual2";
    QTest::newRow("last") << 114u << "Neutral";
    QTest::newRow("after the last") << 115u << "Invalid";
    QTest::newRow("largest") << 0xFFFFFFFFu << "Invalid";
}

void CameraSettingsTest::shootingModesHaveTheirNames() {
    QFETCH(uint, mode);
    QFETCH(QString, name);
    QCOMPARE(shootingModeName(mode), name);
}

void CameraSettingsTest::onlyTheManualModesPassTheGuard() {
    // The shutter speed may be set exactly in the modes the camera calls manual.
    QList<uint32_t> manual;
    // The sweep covers both named ranges, 0 to 7 and 101 to 114, with the gap between them and a
    // stretch beyond.
    for (uint32_t mode = 0; mode <= 300; ++mode) {
        if (isManualMode(mode)) {
            manual.append(mode);
            QVERIFY(shootingModeName(mode).startsWith(QStringLiteral("Manual")));
        }
    }
    QCOMPARE(manual, (QList<uint32_t>{4, 101}));
    QVERIFY(!isManualMode(0xFFFFFFFFu));
}

void CameraSettingsTest::valuesOutsideTheNamesAreUnknown() {
    for (uint32_t quality : {0u, 6u, 7u, 0xFFFFFFFFu}) {
        QCOMPARE(imageQualityName(quality), QStringLiteral("Unknown"));
    }
    // Sizes 3 and 4 fall in the gap between small (2) and medium1 (5), and 7 comes just after
    // medium2.
    for (uint32_t size : {3u, 4u, 7u, 0xFFFFFFFFu}) {
        QCOMPARE(imageSizeName(size), QStringLiteral("Unknown"));
    }
}

QTEST_APPLESS_MAIN(CameraSettingsTest)
#include "camera_settings_test.moc"
