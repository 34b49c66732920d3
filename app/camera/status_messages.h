#pragma once

#include <qxsdk/qxsdk.h>

#include <QString>
#include <QStringList>

namespace sharpline {

// What the user is told about a failing SDK status: what happened and what to do, in plain words,
// with the code at the end after a space ("... ErrorCode = 0x8").
QString statusMessage(QXStatus status);
// The same after a first sentence saying which step failed ("The shot was not taken.").
QString statusMessage(const QString& step, QXStatus status);
// A camera library that could not be loaded: its name and every place it was looked for.
QString missingLibraryMessage(const QString& library, const QStringList& placesLooked);

// A status after which the same call may well work on the next try (busy, no answer in time):
// interval shooting goes on. Every other failure lasts until the user acts.
bool isTransientStatus(QXStatus status);

}  // namespace sharpline
