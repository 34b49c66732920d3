/*
 * Keeps user choices as separate QSettings values under one group, checking them when read rather
 * than when written. Setters store what they are given; the folder, interval and entry readers
 * swap an unusable value for a default. Each call builds its own QSettings, so nothing is cached
 * here.
 */
#include "camera/remembered.h"

#include "camera/save_folder.h"

#include <QFileInfo>
#include <QSettings>

namespace sharpline::remembered {
namespace {

const QString kGroup = QStringLiteral("Remembered");

QString key(const QString& name) {
    return kGroup + QLatin1Char('/') + name;
}

}  // namespace

QString saveFolder() {
    const QString kept = QSettings().value(key(QStringLiteral("SaveFolder"))).toString();
    // A folder since removed (or a disk not mounted tonight) would only fail the first shot.
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : defaultSaveFolder();
}

void setSaveFolder(const QString& folder) {
    QSettings().setValue(key(QStringLiteral("SaveFolder")), folder);
}

int intervalSeconds(int fallback, int least, int most) {
    bool ok = false;
    const int kept = QSettings().value(key(QStringLiteral("IntervalSeconds"))).toInt(&ok);
    // A missing value leaves ok false, just like text that is no number. Both bounds are
    // inclusive: with least 1 and most 60, a kept 60 stands and 61 gives the fallback.
    return ok && kept >= least && kept <= most ? kept : fallback;
}

void setIntervalSeconds(int seconds) {
    QSettings().setValue(key(QStringLiteral("IntervalSeconds")), seconds);
}

int entry(const QString& name, int fallback, int count) {
    bool ok = false;
    const int kept = QSettings().value(key(name)).toInt(&ok);
    // An index, so the upper bound is exclusive: with count 5, a kept 5 gives the fallback.
    return ok && kept >= 0 && kept < count ? kept : fallback;
}

void setEntry(const QString& name, int entry) {
    QSettings().setValue(key(name), entry);
}

QByteArray geometry(const QString& window) {
    return QSettings().value(key(QStringLiteral("Windows/") + window)).toByteArray();
}

void setGeometry(const QString& window, const QByteArray& geometry) {
    QSettings().setValue(key(QStringLiteral("Windows/") + window), geometry);
}

void forgetAll() {
    // Removing a group key also removes everything nested below it, window geometries included.
    QSettings().remove(kGroup);
}

}  // namespace sharpline::remembered
