// The focus figures as the main view shows them: the measuring area, the status bar, the history
// captions and the menu items.
#include "view/focus_view.h"
#include "focus/focus_meter.h"
#include "view/area_frame.h"
#include "view/frmFilmStrip.h"
#include "view/frmFocusHistory.h"
#include "view/frmFocusTrend.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"
#include "view/view_fakes.h"
#include "view/zoom_geometry.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// Vertical bars softened by a running mean of `blur` pixels.
QImage bars(QSize size, int blur) {
    // Bars 6 pixels wide, alternately 30 and 220, so a period is 12 pixels. The mean runs forward
    // from x over blur + 1 samples: with a blur of 2, x = 4 takes 30, 30 and 220 and becomes 280 /
    // 3 = 93. A blur of 0 leaves the edges hard, which makes it the sharpest picture.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            int sum = 0;
            for (int k = 0; k <= blur; ++k) {
                sum += ((x + k) / 6) % 2 ? 220 : 30;
            }
            const int v = sum / (blur + 1);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

}  // namespace

// Runs a whole MainView in a real window, with the pointer, screen grabber and keys replaced by
// fakes. Each test gets a new view on empty settings; pictures go in through show(), which returns
// once they are measured, and the results are read from the meter's series and from the widgets.
class FocusViewTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void draggedFrameIsMeasuredAndKept();
    void magnifierSquareWinsWhileTheZoomWindowIsOpen();
    void pointerOffThePictureKeepsTheLastPlaceOnIt();
    void frameCoversTheSamePartAtAnotherSize();
    void thumbnailsAreShownButNotMeasured();
    void statusBarShowsTheChosenFigure();
    void historyCaptionsHighlightTheSharpest();
    void shotShownAgainTellsTheFiguresItWasMeasuredWith();
    void ctrlPageKeysStepThroughTheKeptShots();
    void trendWindowOpensFromTheMenu();

  private:
    void makeView();
    // Saves `picture` as a PNG and shows it; waits for its figures.
    void show(const QImage& picture);
    // Asks the view each time, so it stays right after makeView() has replaced the view in the
    // middle of a test.
    FocusView& focus() const { return view_->focus(); }
    QWidget* image1() const { return view_->ImageDisp()->findChild<QWidget*>("Image1"); }

    // Shared by all the tests. The counter is never set back, so no picture is saved under a path
    // that an earlier one had.
    QTemporaryDir dir_;
    int files_ = 0;
    std::unique_ptr<QMainWindow> window_;
    MainView* view_ = nullptr;
    // Borrowed: the fake itself moves into the MainView. Tests write its `at` to place the
    // pointer, in global coordinates.
    FakePointer* pointer_ = nullptr;
};

void FocusViewTest::initTestCase() {
    // The frame is kept in the settings: never the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The default QSettings takes its place from this name, so it has to be set before init()
    // first clears the settings.
    QCoreApplication::setOrganizationName(QStringLiteral("SharplineTests"));
}

void FocusViewTest::init() {
    // Cleared before the view is built, because a new view takes up the frame kept in the
    // settings.
    QSettings().clear();
    makeView();
}

void FocusViewTest::makeView() {
    // Called again within a test, this stands for the next session: the old window goes, the
    // settings stay.
    window_ = std::make_unique<QMainWindow>();
    auto* client = new QWidget;
    window_->setCentralWidget(client);
    auto pointer = std::make_unique<FakePointer>();
    // Taken before the move below, which leaves the local pointer empty.
    pointer_ = pointer.get();
    view_ = new MainView(
        client, window_->menuBar(),
        {std::move(pointer), std::make_unique<FakeGrabber>(), std::make_unique<FakeKeys>()});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void FocusViewTest::cleanup() {
    // The window goes first, so that anything written to the settings while it closes would be
    // cleared as well.
    window_.reset();
    QSettings().clear();
}

void FocusViewTest::show(const QImage& picture) {
    // PNG is lossless, so tests can compare the shown pixels, and figures measured from their own
    // image, with what the view made of the file.
    const QString path = dir_.filePath(QStringLiteral("shot%1.png").arg(++files_));
    QVERIFY(picture.save(path));
    // Has to listen before the picture is shown, or a measurement could finish unseen. The wait
    // below runs the event loop; a picture that is not measured would let it time out, which is
    // why the thumbnail test does without this helper.
    QSignalSpy measured(&focus().meter(), &FocusMeter::measured);
    QVERIFY(view_->showPicture(path));
    QTRY_COMPARE(measured.size(), 1);
}

void FocusViewTest::draggedFrameIsMeasuredAndKept() {
    show(bars({800, 600}, 0));
    // Without a frame the central quarter is measured: half of each side, starting a quarter of
    // the way in, so 800 x 600 gives 400 x 300 at (200, 150).
    QCOMPARE(focus().meter().series().shots().back().area, QRect(200, 150, 400, 300));

    // Dragged from the lower right to the upper left, so the corners have to be put in order: 110
    // - 10 = 100 wide and 95 - 20 = 75 high.
    QTest::mousePress(image1(), Qt::LeftButton, {}, QPoint(110, 95));
    QTest::mouseMove(image1(), QPoint(60, 50));
    QTest::mouseRelease(image1(), Qt::LeftButton, {}, QPoint(10, 20));
    const QRect dragged(10, 20, 100, 75);
    QCOMPARE(focus().area().frameOn(QSize(800, 600)), std::optional(dragged));
    QCOMPARE(image1()->findChild<AreaFrame*>()->frame(), std::optional(dragged));
    // A click is no drag: the frame stays.
    QTest::mouseClick(image1(), Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(focus().area().frameOn(QSize(800, 600)), std::optional(dragged));

    show(bars({800, 600}, 2));
    show(bars({800, 600}, 4));
    // Shot 0 was measured before the drag; the two after it must both use the frame, not just the
    // first.
    QCOMPARE(focus().meter().series().shots()[1].area, dragged);
    QCOMPARE(focus().meter().series().shots()[2].area, dragged);

    // The next session starts with it, until the menu resets it to the central quarter.
    makeView();
    QCOMPARE(focus().area().frameOn(QSize(800, 600)), std::optional(dragged));
    window_->findChild<QAction*>(QStringLiteral("mnuResetArea"))->trigger();
    QVERIFY(!focus().area().hasFrame());
    QVERIFY(!image1()->findChild<AreaFrame*>()->frame());
    show(bars({800, 600}, 0));
    QCOMPARE(focus().meter().series().shots().back().area, QRect(200, 150, 400, 300));
    // The reset is kept too: a further session starts without a frame.
    makeView();
    QVERIFY(!focus().area().hasFrame());
}

void FocusViewTest::magnifierSquareWinsWhileTheZoomWindowIsOpen() {
    show(bars({800, 600}, 0));  // a frame is dragged on a picture
    QTest::mousePress(image1(), Qt::LeftButton, {}, QPoint(10, 10));
    // A press and a release with no move between them are enough for a frame, here 80 x 80 from
    // (10, 10).
    QTest::mouseRelease(image1(), Qt::LeftButton, {}, QPoint(90, 90));
    view_->showFocusZoom();
    QVERIFY(QTest::qWaitForWindowExposed(view_->zoomWindow()));
    const int side = view_->zoomWindow()->sourceSize();
    QVERIFY(side > 0);
    const QPoint origin = image1()->mapToGlobal(QPoint(0, 0));
    pointer_->at = origin + QPoint(300, 200);
    show(bars({800, 600}, 0));
    // sourceCorner works in the pointer's global coordinates here; taking away the origin of
    // Image1 turns the corner into a place in the picture.
    const QRect square(sourceCorner(pointer_->at, side) - origin, QSize(side, side));
    QCOMPARE(focus().meter().series().shots().back().area, square);

    // Pointed off the picture, the last place on it is measured; the frame once the magnifier
    // is closed.
    pointer_->at = origin + QPoint(-500, -500);
    show(bars({800, 600}, 0));
    QCOMPARE(focus().meter().series().shots().back().area, square);
    // Back on the picture before closing, so that the frame measured next is due to the closed
    // magnifier and not to the pointer's place.
    pointer_->at = origin + QPoint(300, 200);
    view_->zoomWindow()->close();
    // The window may go only once events have run, so its disappearance is waited for.
    QTRY_VERIFY(!view_->zoomWindow());
    show(bars({800, 600}, 0));
    QCOMPARE(focus().meter().series().shots().back().area, QRect(10, 10, 80, 80));
}

// "Release" clicked with the mouse: the scrolled picture lies under the whole window, so the
// magnifier's square around the button maps into the picture, yet neither the figure nor the
// history may measure or keep the button.
void FocusViewTest::pointerOffThePictureKeepsTheLastPlaceOnIt() {
    view_->showFocusZoom();
    view_->showFocusHistory();
    QVERIFY(QTest::qWaitForWindowExposed(view_->historyWindow()));
    // Larger than the view, so that parts of the picture lie hidden beyond its edges.
    const QImage picture = bars({1600, 1200}, 2);
    show(picture);
    view_->ImageDisp()->centreImage();
    const int side = view_->zoomWindow()->sourceSize();
    ScrollingImage* imageDisp = view_->ImageDisp();
    // Halfway between the view's corner and its centre: well inside the visible part, yet not the
    // middle, which a fallback to the centre would also hit. Mapped to Image1, it is a place in
    // the picture.
    const QPoint looked = image1()->mapFrom(imageDisp, imageDisp->rect().center() / 2);
    pointer_->at = image1()->mapToGlobal(looked);
    show(picture);
    const QRect square(sourceCorner(looked, side), QSize(side, side));
    QCOMPARE(focus().meter().series().shots().back().area, square);

    // Above the picture view, where the release controls are.
    const QPoint control = window_->centralWidget()->mapToGlobal(QPoint(60, 20));
    // The two conditions that make this case: the spot maps into the picture's rectangle, but lies
    // outside the part of it that the view shows.
    QVERIFY(QRect(QPoint(0, 0), picture.size()).contains(image1()->mapFromGlobal(control)));
    QVERIFY(!imageDisp->rect().contains(imageDisp->mapFromGlobal(control)));
    pointer_->at = control;
    show(picture);
    QCOMPARE(focus().meter().series().shots().back().area, square);
    // The snapshot is the picture around that place, not the screen around the pointer.
    frmFocusHistory* history = view_->historyWindow();
    // This is the third picture shown since the history opened, so its snapshot is in box 2.
    const QImage kept = history->picture(2);
    QCOMPARE(kept.size(), view_->zoomWindow()->view().size());
    // The square is enlarged to the zoom window's width and then cut to the size of its view, so
    // the comparison is pixel by pixel.
    const QImage expected = stretchNearest(picture.copy(square), view_->zoomWindow()->width());
    QCOMPARE(kept, expected.copy(0, 0, kept.width(), kept.height()));
}

void FocusViewTest::frameCoversTheSamePartAtAnotherSize() {
    auto* frame = image1()->findChild<AreaFrame*>();
    QVERIFY(!frame->frame());  // nothing drawn on an empty view
    show(bars({800, 600}, 0));
    QTest::mousePress(image1(), Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseRelease(image1(), Qt::LeftButton, {}, QPoint(300, 210));
    const QRect dragged(100, 60, 200, 150);
    QCOMPARE(frame->frame(), std::optional(dragged));
    show(bars({1600, 1200}, 0));
    // The frame keeps its share of the picture: 100 of 800 is an eighth, hence 200 of 1600, and
    // every other number doubles in the same way.
    const QRect twice(200, 120, 400, 300);
    QCOMPARE(focus().meter().series().shots().back().area, twice);
    QCOMPARE(frame->frame(), std::optional(twice));
    // The change of size began a new series, and the trend window says so.
    QCOMPARE(focus().meter().series().shots().size(), std::size_t(1));
    focus().showFocusTrend();
    auto* info = focus().trendWindow()->findChild<QLabel*>(QStringLiteral("lblTrendInfo"));
    QVERIFY2(
        info->text().startsWith(QStringLiteral("New series: the pictures are now 1600 x 1200")),
        qPrintable(info->text()));
}

void FocusViewTest::thumbnailsAreShownButNotMeasured() {
    show(bars({800, 600}, 0));
    QImage thumbnail = bars({160, 106}, 0);
    const QString path = dir_.filePath(QStringLiteral("thumbnail.png"));
    QVERIFY(thumbnail.save(path));
    QSignalSpy measured(&focus().meter(), &FocusMeter::measured);
    QVERIFY(view_->showPicture(path));
    QCOMPARE(view_->ImageDisp()->picture().size(), QSize(160, 106));
    // Nothing can be waited for when no signal is due. Once the meter is idle and pending events
    // are delivered, a measurement would have been counted, so the zero is not merely too early.
    focus().meter().waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(measured.size(), 0);
    QCOMPARE(focus().meter().series().shots().size(), std::size_t(1));
    // The thumbnail's other size has not ended the series: the next full picture joins the first
    // one as shot 2.
    show(bars({800, 600}, 2));
    QCOMPARE(focus().meter().series().shots().size(), std::size_t(2));
}

void FocusViewTest::statusBarShowsTheChosenFigure() {
    auto* panel = window_->findChild<QLabel*>(QStringLiteral("PanelFigure"));
    auto* chooser = window_->findChild<QComboBox*>(QStringLiteral("cboFigure"));
    QVERIFY(panel && chooser);
    QCOMPARE(chooser->currentText(), QStringLiteral("Contrast"));
    QCOMPARE(panel->text(), QString());
    const QImage sharp = bars({800, 600}, 0);
    const QImage soft = bars({800, 600}, 3);
    show(sharp);
    const QRect area(200, 150, 400, 300);
    // Measured here on the same pixels and area as in the view. The first shot has no predecessor
    // to be compared with, hence the null pointer.
    const FocusFigures first = measureFocus(sharp, area);
    QCOMPARE(panel->text(), statusText(FigureKind::Contrast, first, nullptr));
    show(soft);
    const QString softer = statusText(FigureKind::Contrast, measureFocus(soft, area), &first);
    QVERIFY2(softer.contains(QStringLiteral("(-")), qPrintable(softer));
    QCOMPARE(panel->text(), softer);

    // No new picture is shown: the choice alone rewrites the text, and bars contain no stars.
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Star HFR")));
    QCOMPARE(focus().meter().kind(), FigureKind::StarHfr);
    QCOMPARE(panel->text(), QStringLiteral("Star HFR: no stars"));
}

void FocusViewTest::historyCaptionsHighlightTheSharpest() {
    view_->showFocusZoom();
    view_->showFocusHistory();
    frmFocusHistory* history = view_->historyWindow();
    QVERIFY(QTest::qWaitForWindowExposed(history));
    // The sharpest comes second, so neither the first nor the newest box can win by its position.
    for (int blur : {4, 0, 8}) {
        show(bars({800, 600}, blur));
    }
    QTRY_VERIFY(history->caption(2)->isVisible());
    const std::vector<FocusShot>& shots = focus().meter().series().shots();
    for (int box = 0; box < 3; ++box) {
        QCOMPARE(history->caption(box)->text(),
                 QStringLiteral("#%1 %2").arg(box + 1).arg(
                     figureText(FigureKind::Contrast, shots[std::size_t(box)].figures)));
        QCOMPARE(history->caption(box)->property("best").toBool(), box == 1);
    }
    // The fourth shot replaces the oldest box; the sharpest is still in box 1.
    show(bars({800, 600}, 1));
    QTRY_VERIFY(history->caption(0)->text().startsWith(QStringLiteral("#4 ")));
    QVERIFY(history->caption(1)->property("best").toBool());
    QVERIFY(!history->caption(0)->property("best").toBool());
}

// Chosen in the film strip after a change of picture size began a new series, an older shot
// is told with the figures it was measured with, in the figure chosen now; the history keeps its
// boxes, being the recent magnified views, and the next picture brings the newest's figure back.
void FocusViewTest::shotShownAgainTellsTheFiguresItWasMeasuredWith() {
    view_->showFocusZoom();
    view_->showFocusHistory();
    frmFocusHistory* history = view_->historyWindow();
    QVERIFY(QTest::qWaitForWindowExposed(history));
    show(bars({800, 600}, 0));
    show(bars({800, 600}, 3));
    // A copy, not a reference: the change of size below begins a new series, and these figures are
    // needed after it.
    const std::vector<FocusShot> before = focus().meter().series().shots();
    show(bars({1600, 1200}, 1));
    QCOMPARE(focus().meter().series().shots().size(), std::size_t(1));
    QTRY_VERIFY(!history->caption(2)->text().isEmpty());
    // Captions and the newest snapshot together, taken before and after the old shot is shown to
    // see that nothing in the history moved.
    const auto boxes = [history] {
        QStringList texts;
        for (int box = 0; box < 3; ++box) {
            texts << history->caption(box)->text();
        }
        return std::pair(texts, history->picture(2));
    };
    const auto kept = boxes();

    view_->filmStrip().show();
    auto* list = view_->filmStrip().findChild<QListWidget*>(QStringLiteral("lstShots"));
    // The strip keeps all three shots although the series now has only one, so row 1 is shot #2 of
    // the former series.
    QCOMPARE(list->count(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    auto* panel = window_->findChild<QLabel*>(QStringLiteral("PanelFigure"));
    QCOMPARE(view_->ImageDisp()->picture().size(), QSize(800, 600));
    // The number in front marks an older shot. Its change is told against the shot before it in
    // its own series, not against the newest.
    QCOMPARE(panel->text(),
             QStringLiteral("#2 ") +
                 statusText(FigureKind::Contrast, before[1].figures, &before[0].figures));
    QVERIFY(boxes() == kept);

    auto* chooser = window_->findChild<QComboBox*>(QStringLiteral("cboFigure"));
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Star HFR")));
    // Both the status bar and the strip's row follow the chosen figure, still for the older shot.
    QCOMPARE(panel->text(), QStringLiteral("#2 Star HFR: no stars"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("#2 Star HFR: no stars"));
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Contrast")));
    QCOMPARE(list->item(1)->text(), shotCaption(FigureKind::Contrast, before[1]));

    show(bars({1600, 1200}, 2));
    const std::vector<FocusShot>& now = focus().meter().series().shots();
    // The new picture has the size of the current series and becomes its second shot, compared
    // with the first; the number in front is gone.
    QCOMPARE(panel->text(), statusText(FigureKind::Contrast, now[1].figures, &now[0].figures));
    QCOMPARE(view_->ImageDisp()->picture().size(), QSize(1600, 1200));
}

void FocusViewTest::ctrlPageKeysStepThroughTheKeptShots() {
    const std::array<QImage, 3> pictures = {bars({800, 600}, 0), bars({800, 600}, 2),
                                            bars({800, 600}, 4)};
    for (const QImage& picture : pictures) {
        show(picture);
    }
    auto* list = view_->filmStrip().findChild<QListWidget*>(QStringLiteral("lstShots"));
    auto* panel = window_->findChild<QLabel*>(QStringLiteral("PanelFigure"));
    const QString newest = panel->text();
    // Key presses reach the shortcuts only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    struct Step {
        Qt::Key key;
        int shown;  // shot number on screen after the key, 0: the newest as shown first
    };
    // Nothing past either end; the strip marks the shot shown.
    const Step steps[] = {{Qt::Key_PageDown, 0}, {Qt::Key_PageUp, 2},   {Qt::Key_PageUp, 1},
                          {Qt::Key_PageUp, 1},   {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}};
    for (const Step& step : steps) {
        QTest::keyClick(window_.get(), step.key, Qt::ControlModifier);
        const int index = step.shown == 0 ? 2 : step.shown - 1;
        // Images of different pixel formats can compare unequal, and loading the PNG may have
        // chosen another one than bars() did.
        QCOMPARE(view_->ImageDisp()->picture(), pictures[std::size_t(index)].convertToFormat(
                                                    view_->ImageDisp()->picture().format()));
        QCOMPARE(list->currentRow(), index);
        if (step.shown == 0) {
            QCOMPARE(panel->text(), newest);
        } else {
            QVERIFY2(panel->text().startsWith(QStringLiteral("#%1 ").arg(step.shown)),
                     qPrintable(panel->text()));
        }
    }
    // From a shot clicked in the strip.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    // The keys go on from the clicked shot, 1, and not from shot 3, where the steps above ended.
    QTest::keyClick(window_.get(), Qt::Key_PageDown, Qt::ControlModifier);
    QVERIFY2(panel->text().startsWith(QStringLiteral("#2 ")), qPrintable(panel->text()));
}

void FocusViewTest::trendWindowOpensFromTheMenu() {
    auto* item = window_->findChild<QAction*>(QStringLiteral("mnuFocusTrend"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Focus &Trend"));
    item->trigger();
    QVERIFY(focus().trendWindow() && focus().trendWindow()->isVisible());
    QCOMPARE(focus().trendWindow()->windowTitle(), QStringLiteral("Focus Trend"));
    item->trigger();
    // The second trigger has to reuse the open window instead of adding another.
    QCOMPARE(window_->findChildren<frmFocusTrend*>().size(), 1);
}

QTEST_MAIN(FocusViewTest)
#include "focus_view_test.moc"
