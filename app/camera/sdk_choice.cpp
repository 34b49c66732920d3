/*
 * Turns the user's camera library choice into a path to load and remembers it between runs. The
 * command line is read first, then the stored setting, then the simulator as last resort; the
 * winning choice is mapped to a library path. The active choice is separate process-wide state:
 * chooseSdk does not set it, so the description follows only what setActiveSdk was given.
 */
#include "camera/sdk_choice.h"

#include "camera/sdk_search.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace sharpline {
namespace {

const QString kSettingKey = QStringLiteral("camera/sdk");
const QString kSimulator = QStringLiteral("sim");
const QString kGphoto2 = QStringLiteral("gphoto2");

QString& activeChoice() {
    static QString choice = kSimulator;
    return choice;
}

}  // namespace

std::string sdkLibraryFor(const QString& choice, const QString& programFolder) {
    if (choice == kSimulator) {
        return "libQXSDK.so";
    }
    if (choice == kGphoto2) {
        const QDir folder(programFolder);
        const QString installed = QDir(QString::fromUtf8(installedSdkFolder()))
                                      .filePath(QStringLiteral("sdk-gphoto2/libQXSDK.so"));
        // The copy beside the program wins over the installed one. QDir::filePath returns an
        // absolute candidate unchanged, so both can go through the same call.
        for (const QString& candidate : {QStringLiteral("sdk-gphoto2/libQXSDK.so"), installed}) {
            if (QFileInfo::exists(folder.filePath(candidate))) {
                return QDir::cleanPath(folder.filePath(candidate)).toStdString();
            }
        }
        // Neither copy exists: the result then names a file that was not found.
        return folder.filePath(QStringLiteral("sdk-gphoto2/libQXSDK.so")).toStdString();
    }
    // Any other choice is taken as a path, and a relative one is resolved against the current
    // working directory.
    return QFileInfo(choice).absoluteFilePath().toStdString();
}

std::optional<SdkChoice> chooseSdk(const QStringList& arguments, QSettings& settings,
                                   const QString& programFolder, QString& error) {
    QString choice;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--sdk")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                error = QStringLiteral("--sdk needs sim, gphoto2 or the path of a camera library");
                return std::nullopt;
            }
            // Steps past the value so it is not read as an option itself. The loop goes on, so a
            // later --sdk replaces an earlier one.
            choice = arguments.at(++i);
        } else if (argument.startsWith(QStringLiteral("--sdk="))) {
            choice = argument.mid(6);
        }
    }
    if (!choice.isEmpty()) {
        // A choice given once on the command line becomes the default for later runs without the
        // option.
        settings.setValue(kSettingKey, choice);
    } else {
        choice = settings.value(kSettingKey, kSimulator).toString();
    }
    // The default passed to value() covers only a missing key; a key stored with an empty value
    // ends up here.
    if (choice.isEmpty()) {
        choice = kSimulator;
    }
    return SdkChoice{choice, sdkLibraryFor(choice, programFolder)};
}

void setActiveSdk(const QString& choice) {
    activeChoice() = choice;
}

QString activeSdkDescription() {
    const QString& choice = activeChoice();
    if (choice == kSimulator) {
        return QStringLiteral("simulated camera");
    }
    if (choice == kGphoto2) {
        return QStringLiteral("cameras through libgphoto2");
    }
    return choice;
}

}  // namespace sharpline
