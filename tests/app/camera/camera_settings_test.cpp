// The list tables and text forms of the camera settings.
#include "camera/camera_settings.h"

#include <QtTest>

using namespace sharpline;

class CameraSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void statusesAreUpperCaseHexWithoutLeadingZeros_data();
    void statusesAreUpperCaseHexWithoutLeadingZeros();
    void qualityEntriesCarryTheirFormatPairs();
    void cameraFormatPicksTheListEntry_data();
    void cameraFormatPicksTheListEntry();
    void shutterEntriesAndCodesMapBothWays();
    void codesOutsideTheTableHaveNoEntry_data();
    void codesOutsideTheTableHaveNoEntry();
    void shootingModesHaveTheirNames_data();
    void shootingModesHaveTheirNames();
    void qualityAndSizeNames_data();
    void qualityAndSizeNames();
};

void CameraSettingsTest::statusesAreUpperCaseHexWithoutLeadingZeros_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("one digit") << 7 << "7";
    QTest::newRow("letters upper case") << 0xABCDEF << "ABCDEF";
    QTest::newRow("no leading zeros") << 0x00020007 << "20007";
    QTest::newRow("minus one") << -1 << "FFFFFFFF";
    QTest::newRow("most negative") << int(0x80000000) << "80000000";
}

void CameraSettingsTest::statusesAreUpperCaseHexWithoutLeadingZeros() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(hexStatus(status), text);
}

void CameraSettingsTest::qualityEntriesCarryTheirFormatPairs() {
    const QStringList entries{"RAW",           "LARGE/FINE", "LARGE/NORMAL", "MEDIUM/FINE",
                              "MEDIUM/NORMAL", "SMALL/FINE", "SMALL/NORMAL"};
    const FormatPair pairs[] = {{4, 0}, {3, 0}, {2, 0}, {3, 1}, {2, 1}, {3, 2}, {2, 2}};
    QCOMPARE(qualitySizeEntries(), entries);
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(formatPairFor(i), pairs[i]);
        // Reading back what an entry set selects that entry again.
        QCOMPARE(qualitySizeEntryFor(pairs[i].quality, pairs[i].size, -1), i);
    }
    QCOMPARE(entries.at(kEntrySmallNormal), QStringLiteral("SMALL/NORMAL"));
    QCOMPARE(entries.at(kEntryRaw), QStringLiteral("RAW"));
}

void CameraSettingsTest::cameraFormatPicksTheListEntry_data() {
    QTest::addColumn<uint>("quality");
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("entry");
    QTest::newRow("economy large is normal") << 1u << 0u << 3 << 2;
    QTest::newRow("unknown quality medium is normal") << 9u << 1u << 0 << 4;
    QTest::newRow("fine small") << 3u << 2u << 0 << 5;
    QTest::newRow("raw whatever the size") << 4u << 2u << 6 << 0;
    QTest::newRow("superfine keeps the selection") << 5u << 0u << 3 << 3;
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
    for (int p = 0; p < entries.size(); ++p) {
        QCOMPARE(shutterCodeFor(p), uint32_t(16 + 4 * p));
        QCOMPARE(shutterSpeedEntryFor(shutterCodeFor(p)), p);
    }
}

void CameraSettingsTest::codesOutsideTheTableHaveNoEntry_data() {
    QTest::addColumn<uint>("code");
    QTest::newRow("between entries") << 18u;
    QTest::newRow("below the table") << 12u;
    QTest::newRow("zero") << 0u;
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
    QTest::addColumn<bool>("manual");
    const QList<std::pair<uint, const char*>> modes{{0, "Auto"},
                                                    {1, "Program"},
                                                    {2, "Tv"},
                                                    {3, "Av"},
                                                    {4, "Manual"},
                                                    {5, "A Dep"},
                                                    {6, "M Dep"},
                                                    {7, "Bulb"},
                                                    {101, "Manual2"},
                                                    {102, "Far Scene"},
                                                    {103, "Fast Shutter"},
                                                    {104, "Slow Shutter"},
                                                    {105, "Night Scene"},
                                                    {106, "Gray Scale"},
                                                    {107, "Mode Sepia"},
                                                    {108, "Portrait"},
                                                    {109, "Spot"},
                                                    {110, "Macro"},
                                                    {111, "BW"},
                                                    {112, "Auto"},
                                                    {113, "Panfocus"},
                                                    {114, "Neutral"},
                                                    {8, "Invalid"},
                                                    {100, "Invalid"},
                                                    {115, "Invalid"},
                                                    {0xFFFFFFFF, "Invalid"}};
    for (const auto& [mode, name] : modes) {
        QTest::addRow("mode %u", mode)
            << mode << QString::fromLatin1(name) << (mode == 4 || mode == 101);
    }
}

void CameraSettingsTest::shootingModesHaveTheirNames() {
    QFETCH(uint, mode);
    QFETCH(QString, name);
    QFETCH(bool, manual);
    QCOMPARE(shootingModeName(mode), name);
    QCOMPARE(isManualMode(mode), manual);
}

void CameraSettingsTest::qualityAndSizeNames_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("size");
    QTest::newRow("0") << 0u << "Unknown"
                       << "Large";
    QTest::newRow("1") << 1u << "Economy"
                       << "Medium";
    QTest::newRow("2") << 2u << "Normal"
                       << "Small";
    QTest::newRow("3") << 3u << "Fine"
                       << "Unknown";
    QTest::newRow("4") << 4u << "Raw"
                       << "Unknown";
    QTest::newRow("5") << 5u << "SuperFine"
                       << "Medium1";
    QTest::newRow("6") << 6u << "Unknown"
                       << "Medium2";
    QTest::newRow("7") << 7u << "Unknown"
                       << "Unknown";
}

void CameraSettingsTest::qualityAndSizeNames() {
    QFETCH(uint, value);
    QFETCH(QString, quality);
    QFETCH(QString, size);
    QCOMPARE(imageQualityName(value), quality);
    QCOMPARE(imageSizeName(value), size);
}

QTEST_APPLESS_MAIN(CameraSettingsTest)
#include "camera_settings_test.moc"
