// The main window on a small screen: an offscreen screen of 800 x 600, lower than the window's
// design size, made for this program before the application starts.
#include "sharpline_harness.h"
#include "view/main_view.h"
#include "view/night_mode.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// The width of the text a list shows: the first run of columns with ink (a colour far from the
// ground, the commonest colour), gaps of up to five columns within it, the outer three pixels
// (the frame) left out.
int textInkWidth(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        ground = it.value() > counts.value(ground) ? it.key() : ground;
    }
    auto far = [ground](QRgb c) {
        return std::max({std::abs(qRed(c) - qRed(ground)), std::abs(qGreen(c) - qGreen(ground)),
                         std::abs(qBlue(c) - qBlue(ground))}) > 60;
    };
    int first = -1, last = -1;
    for (int x = 3; x < image.width() - 3; ++x) {
        bool ink = false;
        for (int y = 2; y < image.height() - 2 && !ink; ++y) {
            ink = far(image.pixel(x, y));
        }
        if (!ink) {
            continue;
        }
        if (first >= 0 && x - last > 5) {
            break;
        }
        first = first < 0 ? x : first;
        last = x;
    }
    return first < 0 ? 0 : last - first + 1;
}

// The same text drawn alone, as the list draws it.
int wholeTextWidth(const QComboBox& list, const QString& text) {
    QImage alone(list.fontMetrics().horizontalAdvance(text) + 16, list.fontMetrics().height() + 8,
                 QImage::Format_RGB32);
    alone.fill(list.palette().color(QPalette::Button));
    QPainter painter(&alone);
    painter.setFont(list.font());
    painter.setPen(list.palette().color(QPalette::ButtonText));
    painter.drawText(alone.rect(), Qt::AlignCenter, text);
    painter.end();
    return textInkWidth(alone);
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
  private slots:
    void windowFitsTheScreenAndLabelsShowTheirText();
    void listsShowEveryEntryWhole_data();
    void listsShowEveryEntryWhole();
};

void WindowFitTest::windowFitsTheScreenAndLabelsShowTheirText() {
    Harness h;
    QVERIFY(h.window->startUp());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    const QRect screen = h.window->screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(800, 600));  // lower than the window's design size
    QVERIFY2(screen.contains(h.window->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(h.window->frameGeometry().x())
                            .arg(h.window->frameGeometry().y())
                            .arg(h.window->frameGeometry().width())
                            .arg(h.window->frameGeometry().height())));
    // Everything the user needs lies inside the window, the right-hand column above the status
    // bar.
    const QWidget* client = h.window->centralWidget();
    const QRect inside = client->rect();
    const int statusTop = h.find<QWidget>("StatusBar1")->geometry().top();
    for (const char* name : {"ImageDisp", "StatusBar1", "cmdZoom", "ZoomSlider", "CCentreImage",
                             "CCentreLeft", "CCentreRight", "cTopLeft", "cTopRight", "CBottomLeft",
                             "CBottomRight", "CFocusHistory"}) {
        const QRect place = h.find<QWidget>(name)->geometry();
        QVERIFY2(inside.contains(place), name);
        if (QByteArray(name) != "ImageDisp" && QByteArray(name) != "StatusBar1") {
            QVERIFY2(place.bottom() < statusTop, name);
        }
    }
    // The focus sink is out of sight: no stray box beside "Browse...".
    auto* sink = h.find<QWidget>("txtfocuscap");
    QVERIFY(sink->isVisible());
    const QImage withSink =
        h.window->grab(QRect(sink->mapTo(h.window.get(), QPoint(0, 0)), sink->size())).toImage();
    sink->hide();
    const QImage without =
        h.window->grab(QRect(sink->mapTo(h.window.get(), QPoint(0, 0)), sink->size())).toImage();
    sink->show();
    QCOMPARE(withSink, without);
    // No label is cut: each is as wide as its text in the font it draws with, and as high as the
    // text's ink.
    for (const QLabel* label : h.window->findChildren<QLabel*>()) {
        // The status bar's panels follow the bar's design height.
        if (label->text().isEmpty() || !label->isVisibleTo(h.window.get()) ||
            qobject_cast<QStatusBar*>(label->parentWidget()) != nullptr) {
            continue;
        }
        const QFontMetrics metrics = label->fontMetrics();
        QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()),
                 qPrintable(label->text()));
        QVERIFY2(label->height() >= metrics.tightBoundingRect(label->text()).height(),
                 qPrintable(label->text()));
    }
}

void WindowFitTest::listsShowEveryEntryWhole_data() {
    QTest::addColumn<bool>("night");
    QTest::newRow("by day") << false;
    QTest::newRow("at night") << true;
}

// Night mode's sheet changes how a list lays out its name beside the arrow; the status bar's
// figure list and the fixed-width camera lists must still show each entry whole.
void WindowFitTest::listsShowEveryEntryWhole() {
    QFETCH(bool, night);
    Harness h;
    QVERIFY(h.window->startUp());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    h.window->view().nightMode().setOn(night);
    for (const char* name : {"lbQualitySize", "lbShutterSpeed", "cboFigure"}) {
        auto* list = h.find<QComboBox>(name);
        QVERIFY2(list->count() > 0, name);
        for (int i = 0; i < list->count(); ++i) {
            list->setCurrentIndex(i);
            QApplication::processEvents();
            const int whole = wholeTextWidth(*list, list->currentText());
            const int shown = textInkWidth(list->grab().toImage());
            QVERIFY(whole > 5);
            // A cut name loses a letter; antialiased edges on the list's shaded ground may differ
            // by a column or two.
            QVERIFY2(shown >= whole - 2,
                     qPrintable(QStringLiteral("%1 \"%2\": %3 of %4 px shown")
                                    .arg(QLatin1String(name), list->currentText())
                                    .arg(shown)
                                    .arg(whole)));
        }
    }
    h.window->view().nightMode().setOn(false);
}

int main(int argc, char** argv) {
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 600,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0) {
        return 1;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_fit_test.moc"
