#pragma once

#include "focus/kept_shot.h"

#include <QWidget>

#include <vector>

class QListWidget;

namespace sharpline {

// "Film Strip": the kept shots since connecting, each with its figure, newest last. A click
// asks for that shot to be shown again; the next shot shows the newest as always. The shot on
// screen is marked.
class frmFilmStrip : public QWidget {
    Q_OBJECT
  public:
    explicit frmFilmStrip(QWidget* parent = nullptr);

    // A kept shot, captioned with its figure of the kind chosen ("#3 Contrast 812").
    void addShot(KeptShot shot);
    // Asks for the shot `by` places newer (older when negative) than the one marked; nothing
    // past either end.
    void step(int by);
    // The figure the captions show.
    void setKind(FigureKind kind);
    void clear();
    int count() const;

  signals:
    void shotChosen(const KeptShot& shot);

  private:
    QListWidget* shots_;
    // One per entry of the list, in its order.
    std::vector<KeptShot> kept_;
    FigureKind kind_ = FigureKind::Contrast;
};

}  // namespace sharpline
