#pragma once

#include <QString>

namespace sharpline {

// Where pictures go until the user chooses. A program run from its build tree (`buildFolder`)
// keeps them beside itself when it can write there; any other program, an installed one above
// all, never writes into its program folder: it uses a "Sharpline" folder in the user's pictures
// folder. The result ends in a separator.
QString saveFolderFor(const QString& programFolder, const QString& buildFolder,
                      const QString& picturesFolder);

// saveFolderFor this program: its own folder, the build tree's bin/ folder and the user's
// pictures folder (the home folder when the desktop names none).
QString defaultSaveFolder();

// Makes `folder` when it is `defaultFolder` and missing, as pictures are first fetched into it.
// A folder the user typed is theirs: a missing one is reported, never made.
void prepareSaveFolder(const QString& folder, const QString& defaultFolder);

}  // namespace sharpline
