/*
 * Drives a real main window through simulated mouse, keys and menu actions, with the pointer, the
 * screen grabber and the key states replaced by fakes. init() builds a new window and view before
 * each test and cleanup() destroys the window again. A test typically acts on a child widget found
 * by its object name, then reads the result from the view, from another widget or from a fake.
 * Results that may arrive later are awaited with the QTRY macros, the others are compared at once.
 */
#include "view/main_view.h"
#include "camera/remembered.h"
#include "view/button_pictures.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/scrolling_image.h"
#include "view/view_fakes.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using sharpline::MainView;
using namespace sharpline::testing;

class MainViewTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void controlsFollowWindowSize();
    void positionButtonsMoveTheView_data();
    void positionButtonsMoveTheView();
    void zoomSliderWithZoomWindowHidden();
    void zoomSliderWithZoomWindowShown();
    void clickIntoViewMovesFocusToSink();
    void arrowKeysNudgePointer();
    void arrowKeysOfAnotherProgramLeaveThePointer();
    void statusBarShowsTextTimeAndDate();
    void menuItemsOpenWindows();
    void aboutOpensWithoutBlocking();
    void newPictureKeepsScrollPosition();
    void snapshotOnlyWithBothWindowsShown();
    void historyReopensEmpty();
    void pageKeysMoveThePictureByAScreen();

  private:
    QString picture(const QString& name, QSize size);
    // Finds a descendant of the window by object name and type. The result is null if there is
    // none, so a renamed control shows up at run time, not at compile time.
    template <typename T = QWidget>
    T* child(const char* name) const {
        return window_->findChild<T*>(QLatin1String(name));
    }

    // Lives as long as the fixture, across tests; a picture saved under a name used before
    // replaces the older file.
    QTemporaryDir dir_;
    std::unique_ptr<QMainWindow> window_;
    MainView* view_ = nullptr;
    // Borrowed: the three fakes are handed over to the view, so these pointers are meant for use
    // between init() and cleanup().
    FakePointer* pointer_ = nullptr;
    FakeGrabber* grabber_ = nullptr;
    FakeKeys* keys_ = nullptr;
};

void MainViewTest::init() {
    // Done before the view is built, so that state remembered in an earlier test cannot shape this
    // one.
    sharpline::remembered::forgetAll();
    window_ = std::make_unique<QMainWindow>();
    auto* client = new QWidget;
    window_->setCentralWidget(client);
    auto pointer = std::make_unique<FakePointer>();
    auto grabber = std::make_unique<FakeGrabber>();
    auto keys = std::make_unique<FakeKeys>();
    // Taken before the moves below, after which the unique pointers are null.
    pointer_ = pointer.get();
    grabber_ = grabber.get();
    keys_ = keys.get();
    view_ = new MainView(client, window_->menuBar(),
                         {std::move(pointer), std::move(grabber), std::move(keys)});
    window_->show();
    // A failure here makes Qt Test skip the test function, which would otherwise run on a window
    // that is not on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void MainViewTest::cleanup() {
    // Destroying the window takes its child widgets along; the next init() sets the raw pointers
    // anew.
    window_.reset();
}

// Writes a one-coloured JPEG, since the tests depend on its size and not on its content. An empty
// result means that saving failed.
QString MainViewTest::picture(const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir_.filePath(name);
    return image.save(path, "JPEG") ? path : QString();
}

void MainViewTest::controlsFollowWindowSize() {
    QWidget* client = window_->centralWidget();
    // First shown with the design inner area: the whole column clears the status bar.
    QTRY_COMPARE(client->size(), QSize(734, 708));
    QVERIFY(child("CFocusHistory")->geometry().bottom() < child("StatusBar1")->y());
    // The menu bar takes part of the window's height, so that share is added to give the client
    // area exactly 600 rows.
    window_->resize(800, 600 + (window_->height() - client->height()));
    QTRY_COMPARE(client->size(), QSize(800, 600));
    QTRY_COMPARE(child("ImageDisp")->geometry(), QRect(0, 136, 740, 445));
    for (const char* name :
         {"cmdZoom", "ZoomSlider", "CCentreImage", "CCentreLeft", "CCentreRight", "cTopLeft",
          "cTopRight", "CBottomLeft", "CBottomRight", "CFocusHistory"}) {
        QCOMPARE(child(name)->x(), 754);
    }
    QCOMPARE(child("lblPlus")->x(), 770);
    QCOMPARE(child("lblMinus")->x(), 770);
    QCOMPARE(child("StatusBar1")->geometry(), QRect(0, 583, 800, 17));
    QCOMPARE(child<QLineEdit>("txtfocuscap")->text(), QStringLiteral("Text2"));
    QCOMPARE(child("txtfocuscap")->geometry(), QRect(312, 104, 10, 19));
}

// Row and column name a cell of a 3 x 3 grid, counted from zero at the top left. The middle cells
// of the top and bottom rows have no button.
void MainViewTest::positionButtonsMoveTheView_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("tip");
    QTest::newRow("centre") << "CCentreImage" << 1 << 1 << "Centre Image";
    QTest::newRow("centre left") << "CCentreLeft" << 1 << 0 << "Centre left";
    QTest::newRow("centre right") << "CCentreRight" << 1 << 2 << "Centre right";
    QTest::newRow("top left") << "cTopLeft" << 0 << 0 << "Move to top left";
    QTest::newRow("top right") << "cTopRight" << 0 << 2 << "Move to top right";
    QTest::newRow("bottom left") << "CBottomLeft" << 2 << 0 << "Move to bottom left";
    QTest::newRow("bottom right") << "CBottomRight" << 2 << 2 << "Move to bottom right";
}

void MainViewTest::positionButtonsMoveTheView() {
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, tip);
    auto* imageDisp = view_->ImageDisp();
    QVERIFY(imageDisp->SetImage(picture("focus.jpg", {2000, 1500})));
    auto* vs = imageDisp->findChild<QScrollBar*>("vs");
    auto* hs = imageDisp->findChild<QScrollBar*>("hs");
    // Neither bar starts at a value expected below, so a button that does nothing fails the test,
    // the top left one included.
    vs->setValue(1);
    hs->setValue(1);
    auto* pushButton = window_->findChild<QPushButton*>(button);
    QVERIFY(pushButton);
    QCOMPARE(pushButton->toolTip(), tip);
    // The picture shows the button's cell in blue, the others white.
    const QImage icon = pushButton->icon().pixmap(pushButton->iconSize()).toImage();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QColor expected =
                (r == row && c == column) ? QColor(Qt::blue) : QColor(Qt::white);
            QCOMPARE(icon.pixelColor(sharpline::positionCell(r, c).center()), expected);
        }
    }
    // Acts on mouse-down, before any release.
    QTest::mousePress(pushButton, Qt::LeftButton);
    // The view is 674 x 553 pixels, its viewport 657 x 536 (9855 x 8040 twips): ranges
    // (30000 - 9855) / 4 = 5036.25 -> 5036 and (22500 - 8040) / 4 = 3615, middles 2518 and
    // 1807.5 -> 1808.
    QCOMPARE(hs->maximum(), 5036);
    QCOMPARE(vs->maximum(), 3615);
    const int expectedV = row == 0 ? 0 : row == 2 ? 3615 : 1808;
    const int expectedH = column == 0 ? 0 : column == 2 ? 5036 : 2518;
    QCOMPARE(vs->value(), expectedV);
    QCOMPARE(hs->value(), expectedH);
    // One step of a bar is 4 twips and the picture moves against the bar, hence the sign: the
    // middle value 2518 gives -10072.
    QCOMPARE(imageDisp->getHPosition(), -4 * expectedH);
    QTest::mouseRelease(pushButton, Qt::LeftButton);
}

void MainViewTest::zoomSliderWithZoomWindowHidden() {
    auto* slider = child<QSlider>("ZoomSlider");
    QCOMPARE(slider->value(), 5);
    QCOMPARE(view_->zoomFactor(), 5);
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 9);
    // With no zoom window open the view keeps the factor, and the window opened afterwards starts
    // from it: factor 8 gives a source size of 20.
    slider->setValue(8);
    QCOMPARE(view_->zoomFactor(), 8);
    QVERIFY(view_->zoomWindow() == nullptr);
    QTest::mouseClick(child("cmdZoom"), Qt::LeftButton);
    QVERIFY(view_->zoomWindow() != nullptr);
    QCOMPARE(view_->zoomWindow()->sourceSize(), 20);
}

void MainViewTest::zoomSliderWithZoomWindowShown() {
    auto* slider = child<QSlider>("ZoomSlider");
    slider->setValue(4);
    view_->showFocusZoom();
    sharpline::frmZoomer* zoomer = view_->zoomWindow();
    QVERIFY(QTest::qWaitForWindowExposed(zoomer));
    // Wait for a first grab, because back() on an empty container is undefined.
    QTRY_VERIFY(!grabber_->areas.empty());
    QCOMPARE(grabber_->areas.back().size(), QSize(150, 150));
    slider->setValue(9);
    QCOMPARE(view_->zoomFactor(), 9);
    // A higher factor grabs a smaller area: 150 x 150 at 4, 10 x 10 at 9. The expression is read
    // again on each retry, so a grab made before the change does not end the wait.
    QTRY_COMPARE(grabber_->areas.back().size(), QSize(10, 10));
}

void MainViewTest::clickIntoViewMovesFocusToSink() {
    auto* imageDisp = view_->ImageDisp();
    QVERIFY(imageDisp->SetImage(picture("focus.jpg", {2000, 1500})));
    // Keyboard focus takes effect in the active window, so activation has to come before the
    // click.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::mouseClick(imageDisp->findChild<QWidget*>("Image1"), Qt::LeftButton, {}, QPoint(50, 50));
    QTRY_VERIFY(child("txtfocuscap")->hasFocus());
    // An arrow key now goes to the sink, not to the view's bars.
    const int v = imageDisp->findChild<QScrollBar*>("vs")->value();
    // Sent to whichever widget has the focus, as a real key press would be, so this also depends
    // on the wait above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(imageDisp->findChild<QScrollBar*>("vs")->value(), v);
    // Focus set by code ends up in the sink too, not just focus from a click.
    imageDisp->setFocus();
    QTRY_VERIFY(child("txtfocuscap")->hasFocus());
}

void MainViewTest::arrowKeysNudgePointer() {
    pointer_->at = {500, 500};
    // Down and Right are held together, yet only Right counts: the pointer goes from 500 to 501
    // across and stays at 500 down.
    keys_->states[static_cast<std::size_t>(sharpline::ArrowKey::Down)] =
        sharpline::kKeyDown | sharpline::kKeyPressedSince;
    keys_->states[static_cast<std::size_t>(sharpline::ArrowKey::Right)] =
        sharpline::kKeyDown | sharpline::kKeyPressedSince;
    QTRY_COMPARE(pointer_->at, QPoint(501, 500));
    // y grows downwards, so Up with a step of 4 leads to 500 - 4 = 496. A late step from Down
    // would spoil this number as well.
    view_->setCursorStep(4);
    keys_->states[static_cast<std::size_t>(sharpline::ArrowKey::Up)] =
        sharpline::kKeyDown | sharpline::kKeyPressedSince;
    QTRY_COMPARE(pointer_->at, QPoint(501, 496));
}

void MainViewTest::arrowKeysOfAnotherProgramLeaveThePointer() {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // Another program's window is active: no Sharpline window is.
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(QApplication::activeWindow() == nullptr);
    pointer_->at = {500, 500};
    keys_->states[static_cast<std::size_t>(sharpline::ArrowKey::Right)] =
        sharpline::kKeyDown | sharpline::kKeyPressedSince;
    // Waiting until the press has been read proves that the keys were polled. Without it the
    // checks below could pass because nothing had run yet.
    QTRY_COMPARE(keys_->states[static_cast<std::size_t>(sharpline::ArrowKey::Right)],
                 quint16(sharpline::kKeyDown));  // read, and the press forgotten
    QCOMPARE(pointer_->at, QPoint(500, 500));
    // The position alone would miss a move away and back.
    QVERIFY(pointer_->moves.empty());
}

void MainViewTest::statusBarShowsTextTimeAndDate() {
    auto* panel1 = child<QLabel>("Panel1");
    auto* panel2 = child<QLabel>("Panel2");
    auto* panel3 = child<QLabel>("Panel3");
    QVERIFY(panel1 && panel2 && panel3);
    QCOMPARE(panel1->text(), QStringLiteral("Waiting"));
    view_->setStatusText(QStringLiteral("Taking Picture"));
    QCOMPARE(panel1->text(), QStringLiteral("Taking Picture"));
    const QLocale locale;
    const QTime shown = locale.toTime(panel2->text(), QLocale::ShortFormat);
    QVERIFY2(shown.isValid(), qPrintable(panel2->text()));
    // The short format may drop the seconds, so the text can lag by almost a minute. The second
    // bound covers midnight: 23:59 shown and 00:00:10 now are 86330 seconds apart.
    QVERIFY(qAbs(shown.secsTo(QTime::currentTime())) < 120 ||
            qAbs(shown.secsTo(QTime::currentTime())) > 86000);
    const QDate date = locale.toDate(panel3->text(), QLocale::ShortFormat);
    // One day of tolerance, in case midnight falls between writing the panel and reading it.
    QVERIFY2(qAbs(date.daysTo(QDate::currentDate())) <= 1, qPrintable(panel3->text()));
    QVERIFY(panel1->minimumWidth() >= 96);
}

void MainViewTest::menuItemsOpenWindows() {
    auto* history = window_->findChild<QAction*>("mnuFocusHistory");
    auto* zoom = window_->findChild<QAction*>("mnuFocusZoom");
    QVERIFY(history && zoom);
    QCOMPARE(history->text(), QStringLiteral("&Focus History"));
    QCOMPARE(zoom->text(), QStringLiteral("Focus &Zoom"));
    history->trigger();
    QVERIFY(view_->historyWindow() && view_->historyWindow()->isVisible());
    zoom->trigger();
    QVERIFY(view_->zoomWindow() && view_->zoomWindow()->isVisible());
    QTest::mousePress(child("CFocusHistory"), Qt::LeftButton);  // shown already: the same window
    QCOMPARE(window_->findChildren<sharpline::frmFocusHistory*>().size(), 1);
}

void MainViewTest::aboutOpensWithoutBlocking() {
    // A menu made by the window before the view: "About" goes above what is there.
    auto* window = new QMainWindow;
    auto* application = window->menuBar()->addMenu(QStringLiteral("&Application"));
    // The menu is complete, name included, before the view is made, because the view adds its
    // "About" item during construction.
    application->setObjectName(QStringLiteral("mnuApplication"));
    application->addAction(QStringLiteral("E&xit"));
    window->setCentralWidget(new QWidget);
    new MainView(window->centralWidget(), window->menuBar(),
                 {std::make_unique<FakePointer>(), std::make_unique<FakeGrabber>(),
                  std::make_unique<FakeKeys>()});
    // From here on the window and its children are deleted even when a check returns early.
    std::unique_ptr<QMainWindow> owner(window);
    const QList<QAction*> items = application->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QStringLiteral("About"));
    QCOMPARE(items[1]->text(), QStringLiteral("E&xit"));
    items[0]->trigger();  // returns at once: the window is not modal
    auto* about = window->findChild<QDialog*>(QStringLiteral("frmAbout"));
    QVERIFY(about && about->isVisible());
    QVERIFY(!about->isModal());
    QVERIFY(about->findChild<QPushButton*>(QStringLiteral("cmdLink")));
    // The rolling credits are as wide as their longest line: none is cut at the sides.
    auto* credits = about->findChild<QWidget*>(QStringLiteral("Credits"));
    QVERIFY(credits);
    // Measured in the credits widget's own font, so the check holds for whatever font the platform
    // supplies.
    QVERIFY(credits->width() > credits->fontMetrics().horizontalAdvance(
                                   QStringLiteral("magnify it and compare with the last three.")));
    // The window's own menu bar has one "&Application" menu, then "&View".
    QCOMPARE(window->menuBar()->actions().size(), 3);  // Application, View, Help
    QCOMPARE(window->menuBar()->actions()[1]->text(), QStringLiteral("&View"));
}

void MainViewTest::newPictureKeepsScrollPosition() {
    auto* imageDisp = view_->ImageDisp();
    QVERIFY(view_->showPicture(picture("first.jpg", {2000, 1500})));
    imageDisp->findChild<QScrollBar*>("hs")->setValue(100);
    imageDisp->findChild<QScrollBar*>("vs")->setValue(30);
    QVERIFY(view_->showPicture(picture("second.jpg", {2000, 1500})));
    // The second picture is shown at the offsets of the first: 100 * 4 = 400 and 30 * 4 = 120,
    // both negative.
    QCOMPARE(imageDisp->getHPosition(), -400);
    QCOMPARE(imageDisp->getVPosition(), -120);
    // A picture that cannot be loaded makes showPicture() return false and leaves the position
    // alone.
    QVERIFY(!view_->showPicture(dir_.filePath("missing.jpg")));
    QCOMPARE(imageDisp->getHPosition(), -400);
}

void MainViewTest::snapshotOnlyWithBothWindowsShown() {
    const QString path = picture("focus.jpg", {800, 600});
    view_->showFocusHistory();
    QVERIFY(view_->showPicture(path));
    // Without the zoom window the picture is shown, but no snapshot goes into the first box.
    QCOMPARE(view_->historyWindow()->tag(0), QStringLiteral("free"));
    view_->showFocusZoom();
    QVERIFY(view_->showPicture(path));
    QCOMPARE(view_->historyWindow()->tag(0), QStringLiteral("occupied"));
    // A further picture takes the next box instead of overwriting the first.
    QVERIFY(view_->showPicture(path));
    QCOMPARE(view_->historyWindow()->tag(1), QStringLiteral("occupied"));
}

void MainViewTest::historyReopensEmpty() {
    view_->showFocusZoom();
    view_->showFocusHistory();
    view_->historyWindow()->updateHistory();
    QCOMPARE(view_->historyWindow()->tag(0), QStringLiteral("occupied"));
    view_->historyWindow()->close();
    // The view's pointer may clear only once events have run, so wait before reopening.
    QTRY_VERIFY(view_->historyWindow() == nullptr);
    view_->showFocusHistory();
    for (int box = 0; box < 3; ++box) {
        QCOMPARE(view_->historyWindow()->tag(box), QStringLiteral("free"));
        QVERIFY(view_->historyWindow()->picture(box).isNull());
    }
    // Filling starts again at the first box, so the place reached in the closed window has not
    // carried over.
    view_->historyWindow()->updateHistory();
    QCOMPARE(view_->historyWindow()->tag(0), QStringLiteral("occupied"));
}

// Typed where the focus usually is, the sink under the release frame: Home and End are no
// cursor keys there.
void MainViewTest::pageKeysMoveThePictureByAScreen() {
    sharpline::ScrollingImage* view = view_->ImageDisp();
    // Large enough that one page in either direction stays inside the bars' ranges, so no move is
    // cut short.
    QVERIFY(view->SetImage(picture(QStringLiteral("large.jpg"), QSize(3000, 2000))));
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* sink = child<QLineEdit>("txtfocuscap");
    sink->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), sink);
    const QSize page = view->model().viewport();
    QTest::keyClick(sink, Qt::Key_PageDown);
    QCOMPARE(view->getVPosition(), -(page.height() / 4) * 4);
    QTest::keyClick(sink, Qt::Key_End);
    // Bars move in whole steps of 4, so a page is rounded down: for a width of 9855, 9855 / 4 =
    // 2463 and 2463 * 4 = 9852.
    QCOMPARE(view->getHPosition(), -(page.width() / 4) * 4);
    QTest::keyClick(sink, Qt::Key_PageUp);
    QTest::keyClick(sink, Qt::Key_Home);
    // Page Up undoes Page Down and Home undoes End, which here moves sideways by one page and not
    // to the far edge.
    QCOMPARE(QPoint(view->getHPosition(), view->getVPosition()), QPoint(0, 0));
    // The keys scrolled the picture and did not edit the text of the field they were typed in.
    QCOMPARE(sink->text(), QStringLiteral("Text2"));
}

QTEST_MAIN(MainViewTest)
#include "main_view_test.moc"
