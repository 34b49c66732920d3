/*
 * Works out where pictures are saved by default and creates that folder on demand. The default
 * comes from comparing real folders on disk, so it is computed afresh on each call; creation is a
 * separate step that acts on the default folder alone.
 */
#include "camera/save_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sharpline {
namespace {

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// One folder however it is spelled (trailing separator, "..", symbolic links).
bool sameFolder(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // The canonical path of a missing folder is empty; without this check two missing folders
    // would count as the same.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString saveFolderFor(const QString& programFolder, const QString& buildFolder,
                      const QString& picturesFolder) {
    if (sameFolder(programFolder, buildFolder) && QFileInfo(programFolder).isWritable()) {
        return withSeparator(QDir::cleanPath(programFolder));
    }
    return withSeparator(QDir(picturesFolder).filePath(QStringLiteral("Sharpline")));
}

QString defaultSaveFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) {
        pictures = QDir::homePath();
    }
    return saveFolderFor(QCoreApplication::applicationDirPath(),
                         QStringLiteral(SHARPLINE_BUILD_BIN_DIR), pictures);
}

void prepareSaveFolder(const QString& folder, const QString& defaultFolder) {
    // cleanPath compares text only, so it works for a folder not made yet, and "/a/b/" matches
    // "/a/b".
    if (QDir::cleanPath(folder) == QDir::cleanPath(defaultFolder) && !QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
    }
}

}  // namespace sharpline
