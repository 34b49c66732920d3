#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QSettings;

namespace sharpline {

// Which camera SDK the program loads: "sim" (the simulated camera), "gphoto2" (real cameras
// through libgphoto2) or the path of any library with the same interface.
struct SdkChoice {
    QString choice;
    std::string library;  // what QxSdkLibrary loads
};

// The library a choice names. "sim" is the simulator's libQXSDK.so beside the program (then on
// the library path); "gphoto2" is sdk-gphoto2/libQXSDK.so beside the program or in the private
// library folder of an installed program (installedSdkFolder()); anything else is a path.
std::string sdkLibraryFor(const QString& choice, const QString& programFolder);

// `--sdk CHOICE` from the arguments (remembered in `settings` for later starts), else the
// remembered choice, else "sim". None, with `error` set, for a malformed argument list.
std::optional<SdkChoice> chooseSdk(const QStringList& arguments, QSettings& settings,
                                   const QString& programFolder, QString& error);

// The choice of this run, as the About window shows it.
void setActiveSdk(const QString& choice);
QString activeSdkDescription();

}  // namespace sharpline
