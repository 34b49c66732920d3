#pragma once

#include <QWidget>

class QListWidget;

namespace sharpline {

// "Film Strip": the kept shots since connecting, each with its figure, newest last. A click
// asks for that shot to be shown again; the next shot shows the newest as always.
class frmFilmStrip : public QWidget {
    Q_OBJECT
  public:
    explicit frmFilmStrip(QWidget* parent = nullptr);

    // A kept shot's file and the caption under it ("#3 Contrast 812").
    void addShot(const QString& path, const QString& caption);
    void clear();
    int count() const;

  signals:
    void shotChosen(const QString& path);

  private:
    QListWidget* shots_;
};

}  // namespace sharpline
