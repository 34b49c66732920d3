/*
 * Holds the camera's current list entries, which signal their changes, and separately passes the
 * user's chosen entries to and from the remembered store. Neither side updates the other here.
 */
#include "camera/settings_model.h"

#include "camera/camera_settings.h"
#include "camera/remembered.h"

namespace sharpline {

void SettingsModel::setQualityEntry(int entry) {
    // Stored before the signal, so a slot that reads the getter sees the new entry; an equal entry
    // emits nothing.
    if (entry != qualityEntry_) {
        qualityEntry_ = entry;
        emit qualityEntryChanged(entry);
    }
}

void SettingsModel::setShutterEntry(int entry) {
    if (entry != shutterEntry_) {
        shutterEntry_ = entry;
        emit shutterEntryChanged(entry);
    }
}

namespace {

const QString kQualityName = QStringLiteral("QualitySize");
const QString kShutterName = QStringLiteral("ShutterSpeed");

}  // namespace

int SettingsModel::chosenQualityEntry() const {
    return remembered::entry(kQualityName, kEntrySmallNormal,
                             static_cast<int>(qualitySizeEntries().size()));
}

int SettingsModel::chosenShutterEntry() const {
    return remembered::entry(kShutterName, kEntryThreeSeconds,
                             static_cast<int>(shutterSpeedEntries().size()));
}

void SettingsModel::rememberQualityEntry(int entry) {
    // A negative entry, such as the initial -1, leaves the earlier choice in place.
    if (entry >= 0) {
        remembered::setEntry(kQualityName, entry);
    }
}

void SettingsModel::rememberShutterEntry(int entry) {
    if (entry >= 0) {
        remembered::setEntry(kShutterName, entry);
    }
}

}  // namespace sharpline
