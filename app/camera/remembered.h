#pragma once

#include <QByteArray>
#include <QString>

namespace sharpline {

// What the user last chose, kept across runs in the program's settings under one group; each
// reading falls back to the design's default on first use or when the kept value is unusable.
namespace remembered {

// The save folder last used, when it still exists; else the default save folder.
QString saveFolder();
void setSaveFolder(const QString& folder);

// The interval slider's value, in seconds, within the slider's range.
int intervalSeconds(int fallback, int least, int most);
void setIntervalSeconds(int seconds);

// An entry of a list of `count` entries, kept under `name`.
int entry(const QString& name, int fallback, int count);
void setEntry(const QString& name, int entry);

// A window's geometry as QWidget::saveGeometry wrote it, kept under the window's name; empty on
// first use.
QByteArray geometry(const QString& window);
void setGeometry(const QString& window, const QByteArray& geometry);

// Forgets every kept choice: the next run starts as on first use.
void forgetAll();

}  // namespace remembered
}  // namespace sharpline
