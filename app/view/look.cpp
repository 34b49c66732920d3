#include "view/look.h"

#include "view/night_mode.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QEvent>
#include <QLegend>
#include <QPalette>
#include <QPointer>
#include <QScatterSeries>

#include <algorithm>
#include <vector>

namespace sharpline {
namespace {

// One watcher for the whole application, so that an application-wide event filter stands once
// however many windows follow the look.
class LookWatcher : public QObject {
  public:
    static LookWatcher& instance() {
        static auto* watcher = new LookWatcher;  // owned by the application, gone with it
        return *watcher;
    }
    void add(QObject* owner, std::function<void()> apply) {
        followers_.push_back({owner, std::move(apply)});
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            std::erase_if(followers_, [](const Follower& f) { return f.owner.isNull(); });
            // A copy: a window may open another that follows the look too.
            const std::vector<Follower> now = followers_;
            for (const Follower& follower : now) {
                if (!follower.owner.isNull()) {
                    follower.apply();
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    struct Follower {
        QPointer<QObject> owner;
        std::function<void()> apply;
    };
    LookWatcher() : QObject(qApp) { qApp->installEventFilter(this); }

    std::vector<Follower> followers_;
};

}  // namespace

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

Look currentLook() {
    if (NightMode::active()) {
        return Look::Night;
    }
    return qApp != nullptr && isDark(QApplication::palette()) ? Look::Dark : Look::Light;
}

void followLook(QObject* owner, std::function<void()> apply) {
    apply();
    LookWatcher::instance().add(owner, std::move(apply));
}

QColor seriesColour(const QColor& day) {
    if (currentLook() != Look::Night) {
        return day;
    }
    // Lighter series stay told apart by their lightness alone.
    return QColor(std::clamp(60 + day.lightness(), 90, 255), 0, 0);
}

void styleChart(QChart* chart) {
    struct ChartColours {
        QColor ground, ink, axisLine, grid;
    };
    const auto colours = [] {
        switch (currentLook()) {
            case Look::Night:
                return ChartColours{night::kBlack, night::kRed, night::kDimRed, night::kDarkRed};
            case Look::Dark:
                return ChartColours{QColor(37, 37, 38), QColor(230, 230, 230), Qt::darkGray,
                                    QColor(70, 70, 72)};
            case Look::Light:
                break;
        }
        return ChartColours{Qt::white, Qt::black, Qt::darkGray, QColor(225, 225, 225)};
    }();
    const Look look = currentLook();
    chart->setBackgroundBrush(colours.ground);
    chart->setPlotAreaBackgroundBrush(colours.ground);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(colours.ink);
    chart->legend()->setLabelColor(colours.ink);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsColor(colours.ink);
        axis->setTitleBrush(colours.ink);
        axis->setLinePenColor(colours.axisLine);
        axis->setGridLineColor(colours.grid);
    }
    // Markers are ringed in white to stand apart on a white ground; on a dark one the rings
    // would be the brightest spots of the plot.
    for (QAbstractSeries* series : chart->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            scatter->setBorderColor(look == Look::Light ? QColor(Qt::white) : colours.ground);
        }
    }
}

}  // namespace sharpline
