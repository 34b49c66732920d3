#include "camera/settings_model.h"

namespace sharpline {

void SettingsModel::setQualityEntry(int entry) {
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

}  // namespace sharpline
