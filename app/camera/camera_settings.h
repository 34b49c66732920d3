#pragma once

#include <qxsdk/qxsdk.h>
#include <qxsdk/qxsdk_vocabulary.h>

#include <QString>
#include <QStringList>

namespace sharpline {

// A status as upper-case hexadecimal without leading zeros; negative ones show all 8 digits.
QString hexStatus(QXStatus status);

// The error kind of an SDK status.
inline uint32_t errorKind(QXStatus status) {
    return static_cast<uint32_t>(status) & 0xFFFFu;
}

// The quality/size list: entries in list order and the camera's (quality, size) for each.
struct FormatPair {
    uint32_t quality;
    uint32_t size;
    bool operator==(const FormatPair&) const = default;
};
const QStringList& qualitySizeEntries();
FormatPair formatPairFor(int entry);
// The list entry that shows a camera's format, or `current` when the format picks none.
int qualitySizeEntryFor(uint32_t quality, uint32_t size, int current);
inline constexpr int kEntryRaw = 0;
inline constexpr int kEntrySmallNormal = 6;

// The shutter-speed list: entry p carries the contract's p-th shutter code.
const QStringList& shutterSpeedEntries();
uint32_t shutterCodeFor(int entry);
// The entry of a shutter code, or -1 when the list has none.
int shutterSpeedEntryFor(uint32_t code);
inline constexpr int kEntryThreeSeconds = 7;

QString imageQualityName(uint32_t quality);
QString imageSizeName(uint32_t size);
QString shootingModeName(uint32_t mode);
inline bool isManualMode(uint32_t mode) {
    return qxIsManualMode(mode) != 0;
}

}  // namespace sharpline
