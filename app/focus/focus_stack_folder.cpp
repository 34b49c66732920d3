/*
 * Puts one focus stack on disk. create() makes a directory that did not exist and returns an
 * object holding just its path; writeShot() and addToCsv() then work inside it and agree on a
 * picture's name through fileName(). Neither checks that the other ran for a shot. Failures are
 * told through `error`, which must not be null.
 */
#include "focus/focus_stack_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sharpline {
namespace {

const QString kCsvName = QStringLiteral("focus-stack.csv");

}  // namespace

std::optional<FocusStackFolder> FocusStackFolder::create(const QString& saveFolder,
                                                         const QDateTime& when, QString* error) {
    QDir parent(saveFolder);
    if (!parent.exists()) {
        *error = QStringLiteral("The save folder %1 does not exist.").arg(saveFolder);
        return std::nullopt;
    }
    const QString base = QStringLiteral("focus-stack-") + when.toString("yyyyMMdd-HHmmss");
    for (int n = 1; n < 1000; ++n) {
        // The first try has no suffix, so a second stack begun in the same second ends in "-2".
        const QString name = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        if (parent.exists(name)) {
            continue;
        }
        // mkdir fails on a name that appeared in between, so a folder is never shared.
        if (parent.mkdir(name)) {
            return FocusStackFolder(parent.filePath(name));
        }
        // If the name is still absent, the parent itself refuses new folders and further numbers
        // would fail too.
        if (!parent.exists(name)) {
            break;
        }
    }
    *error = QStringLiteral("Cannot make a folder for the focus stack in %1.").arg(saveFolder);
    return std::nullopt;
}

QString FocusStackFolder::fileName(int shot) {
    // Three digits are a minimum: shot 1000 gives "shot-1000.jpg", which sorts before
    // "shot-101.jpg" by name.
    return QStringLiteral("shot-%1.jpg").arg(shot, 3, 10, QLatin1Char('0'));
}

bool FocusStackFolder::writeShot(int shot, const std::vector<unsigned char>& picture,
                                 QString* error) const {
    QFile file(QDir(path_).filePath(fileName(shot)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("Cannot create %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    const auto size = qint64(picture.size());
    if (file.write(reinterpret_cast<const char*>(picture.data()), size) != size || !file.flush()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        file.close();
        // NewOnly would refuse this shot number on a retry if the partial file stayed.
        file.remove();
        return false;
    }
    return true;
}

bool FocusStackFolder::addToCsv(int shot, int position, std::optional<double> figure,
                                QString* error) const {
    QFile file(QDir(path_).filePath(kCsvName));
    // Asked before open(), which creates the file and would make the header look written.
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    QByteArray line;
    if (fresh) {
        line += "shot,position,figure,file\n";
    }
    // A missing figure keeps its commas, so the columns stay aligned: "7,120,,shot-007.jpg".
    line += QByteArray::number(shot) + ',' + QByteArray::number(position) + ',' +
            (figure ? QByteArray::number(*figure, 'g', 6) : QByteArray()) + ',' +
            fileName(shot).toUtf8() + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

}  // namespace sharpline
