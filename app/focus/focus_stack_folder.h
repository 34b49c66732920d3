#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace sharpline {

// The folder one focus stack is kept in: a new folder under the save folder, numbered pictures
// inside it and a CSV of what each one is. Nothing in it, nor the folder itself, is ever
// overwritten: the folder is made new (a number is added when the name is taken) and each file is
// created only if it does not exist.
class FocusStackFolder {
  public:
    // Makes "focus-stack-YYYYMMDD-HHMMSS" (or "...-2", "-3", ...) under `saveFolder`; none, with
    // `error` set, when it cannot.
    static std::optional<FocusStackFolder> create(const QString& saveFolder, const QDateTime& when,
                                                  QString* error);

    const QString& path() const { return path_; }
    // "shot-007.jpg" for shot 7.
    static QString fileName(int shot);

    // Writes shot `shot`'s picture; false with `error` set when it cannot (the folder full, a file
    // of that name already there).
    bool writeShot(int shot, const std::vector<unsigned char>& picture, QString* error) const;
    // Adds one line to "focus-stack.csv" (made with its header on the first line): the shot
    // number, the lens position, the figure (empty without one) and the file name.
    bool addToCsv(int shot, int position, std::optional<double> figure, QString* error) const;

  private:
    explicit FocusStackFolder(QString path) : path_(std::move(path)) {}
    QString path_;
};

}  // namespace sharpline
