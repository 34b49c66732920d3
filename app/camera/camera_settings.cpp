/*
 * Translates between the camera's numeric codes, the entries of the two settings lists and the
 * names shown in the information text. An entry is a plain index, so the order of each list is a
 * contract with the functions that convert to and from it. The name functions serve display only
 * and give a fallback word for codes they do not know.
 */
#include "camera/camera_settings.h"

#include <array>
#include <utility>

namespace sharpline {

// The cast to unsigned keeps a negative status from printing with a minus sign: -1 gives FFFFFFFF.
// There is no 0x prefix and no padding with zeros.
QString hexStatus(QXStatus status) {
    return QString::number(static_cast<uint32_t>(status), 16).toUpper();
}

// The order must match the pairs in formatPairFor and the arithmetic in qualitySizeEntryFor;
// moving an entry here alone would send the camera a different format from the one shown.
const QStringList& qualitySizeEntries() {
    static const QStringList entries{"RAW",           "LARGE/FINE", "LARGE/NORMAL", "MEDIUM/FINE",
                                     "MEDIUM/NORMAL", "SMALL/FINE", "SMALL/NORMAL"};
    return entries;
}

// Entry 3, MEDIUM/FINE, gives the fine quality with the medium size.
FormatPair formatPairFor(int entry) {
    static constexpr std::array<FormatPair, 7> pairs{{{QX_QUALITY_RAW, QX_SIZE_LARGE},
                                                      {QX_QUALITY_FINE, QX_SIZE_LARGE},
                                                      {QX_QUALITY_NORMAL, QX_SIZE_LARGE},
                                                      {QX_QUALITY_FINE, QX_SIZE_MEDIUM},
                                                      {QX_QUALITY_NORMAL, QX_SIZE_MEDIUM},
                                                      {QX_QUALITY_FINE, QX_SIZE_SMALL},
                                                      {QX_QUALITY_NORMAL, QX_SIZE_SMALL}}};
    // at() throws std::out_of_range for an entry past 6, and for a negative one too, which the
    // cast turns into a huge index. Callers must rule out -1 first.
    return pairs.at(static_cast<size_t>(entry));
}

// The reverse of formatPairFor, where current is returned for a format the list cannot show. RAW
// is tested first, so its size does not matter.
int qualitySizeEntryFor(uint32_t quality, uint32_t size, int current) {
    if (quality == QX_QUALITY_RAW) {
        return kEntryRaw;
    }
    // Sizes above SMALL would give an index past the end of the list, and SUPERFINE has no entry.
    if (size > QX_SIZE_SMALL || quality == QX_QUALITY_SUPERFINE) {
        return current;
    }
    // LARGE, MEDIUM, SMALL pairs follow RAW: FINE first, then NORMAL.
    const int fine = 1 + 2 * static_cast<int>(size);
    // With size 1, medium, fine is 1 + 2 * 1 = 3, MEDIUM/FINE, and the entry after it is 4,
    // MEDIUM/NORMAL. Qualities other than FINE that get this far take the NORMAL entry.
    return quality == QX_QUALITY_FINE ? fine : fine + 1;
}

// Runs from the longest exposure to the shortest: entry 0 is 30, entry 10 is 1 and entry 34 is
// 1/4000. The position is what qxShutterCode and qxShutterIndex work with, and the assertion
// checks the count in debug builds only.
const QStringList& shutterSpeedEntries() {
    static const QStringList entries{
        "30",    "20",    "15",    "10",     "8",      "6",      "4",      "3",     "2",
        "1.5",   "1",     ".7",    ".5",     ".3",     "1/4",    "1/6",    "1/8",   "1/10",
        "1/15",  "1/20",  "1/30",  "1/45",   "1/60",   "1/90",   "1/125",  "1/180", "1/250",
        "1/350", "1/500", "1/750", "1/1000", "1/1500", "1/2000", "1/3000", "1/4000"};
    Q_ASSERT(entries.size() == QX_SHUTTER_CODE_COUNT);
    return entries;
}

// A negative entry would wrap to a large unsigned index, so callers check for it first.
uint32_t shutterCodeFor(int entry) {
    return qxShutterCode(static_cast<uint32_t>(entry));
}

// Callers treat a negative result as a code without an entry in the list.
int shutterSpeedEntryFor(uint32_t code) {
    return qxShutterIndex(code);
}

QString imageQualityName(uint32_t quality) {
    switch (quality) {
        case 1:
            return QStringLiteral("Economy");
        case 2:
            return QStringLiteral("Normal");
        case 3:
            return QStringLiteral("Fine");
        case 4:
            return QStringLiteral("Raw");
        case 5:
            return QStringLiteral("SuperFine");
        default:
            return QStringLiteral("Unknown");
    }
}

// Medium1 and Medium2 have names here but no list entry: qualitySizeEntryFor keeps the current one
// for them.
QString imageSizeName(uint32_t size) {
    switch (size) {
        case 0:
            return QStringLiteral("Large");
        case 1:
            return QStringLiteral("Medium");
        case 2:
            return QStringLiteral("Small");
        case 5:
            return QStringLiteral("Medium1");
        case 6:
            return QStringLiteral("Medium2");
        default:
            return QStringLiteral("Unknown");
    }
}

// The codes jump from 7 to 101, so they are searched for rather than used as an index; 8, for
// example, gives Invalid. Codes 0 and 112 share the name Auto, so a name cannot be turned back
// into its code.
QString shootingModeName(uint32_t mode) {
    static const std::pair<uint32_t, const char*> names[] = {{0, "Auto"},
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
                                                             {114, "Neutral"}};
    for (const auto& [code, name] : names) {
        if (code == mode) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("Invalid");
}

}  // namespace sharpline
