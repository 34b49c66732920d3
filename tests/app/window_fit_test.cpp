// The main window on a small screen: an offscreen screen of 800 x 600, lower than the window's
// design size, made for this program before the application starts.
#include "sharpline_harness.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

class WindowFitTest : public QObject {
    Q_OBJECT
  private slots:
    void windowFitsTheScreenAndLabelsShowTheirText();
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
