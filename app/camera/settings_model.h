#pragma once

#include <QObject>

namespace sharpline {

// The camera's settings as Sharpline knows them: the entries of the quality/size and the
// shutter-speed lists and whether the camera is in a manual mode. Set by the connection from what
// it asked the camera for and what the camera answered; the lists show it. A choice in a list is a
// request to the connection and comes back here only through the camera, so nothing echoes.
class SettingsModel : public QObject {
    Q_OBJECT
  public:
    int qualityEntry() const { return qualityEntry_; }
    int shutterEntry() const { return shutterEntry_; }
    bool manualMode() const { return manualMode_; }

    void setQualityEntry(int entry);
    void setShutterEntry(int entry);
    void setManualMode(bool manual) { manualMode_ = manual; }

    // The entries the user last chose in the lists, in this run or an earlier one; SMALL/NORMAL
    // and 3 s on first use. Connecting asks the camera for them.
    int chosenQualityEntry() const;
    int chosenShutterEntry() const;
    void rememberQualityEntry(int entry);
    void rememberShutterEntry(int entry);

  signals:
    void qualityEntryChanged(int entry);
    void shutterEntryChanged(int entry);

  private:
    int qualityEntry_ = -1;
    int shutterEntry_ = -1;
    bool manualMode_ = false;
};

}  // namespace sharpline
