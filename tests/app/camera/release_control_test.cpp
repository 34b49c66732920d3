// Shutter release, interval shooting and picture transfer of the main window against the
// simulated camera.
#include "camera/release_control.h"
#include "camera/camera_settings.h"
#include "camera/save_folder.h"
#include "focus/focus_meter.h"
#include "release_harness.h"
#include "view/focus_view.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTimer>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

// The tests that drive the window build their harness on the stack, so its window lives no longer
// than the test. They judge a run from two sides: what widgets and files show, and what the
// simulator's call log recorded. Where a test uses mousePress no mouse release follows, so the
// action has to start on the press. Qt Test runs a slot ending in _data first and then its
// namesake once for each row.
class ReleaseControlTest : public QObject {
    Q_OBJECT
  private slots:
    void picturePathJoinsFolderAndName_data();
    void picturePathJoinsFolderAndName();
    void storageRecordHoldsZeroThePathAndATerminator();
    void defaultSaveFolderIsWritableAndEndsInASeparator();
    void rawIsRefusedAndSmallNormalSelected_data();
    void rawIsRefusedAndSmallNormalSelected();
    void releaseWithNoKindTickedStillReleases();
    void releaseFetchesAndShowsThePicture();
    void twoItemsAreFetchedIntoOneFileAndTheSecondIsShown();
    void releaseRequestEventReleasesThenFetches();
    void shotsAvailableAreCountedAfterEveryShot();
    void picturesAreDeletedFromTheCardAsChosenInTheWindow();
    void everyShotIsKeptAsANumberedFileWhenAsked();
    void filmStripShowsAKeptShotAgainUntilTheNextShot();
    void longExposureIsCountedDownWithReleaseHeldOff();
    void scrollPositionIsKeptAcrossPictures();
    void historyIsUpdatedOnlyWhenBothWindowsAreShown_data();
    void historyIsUpdatedOnlyWhenBothWindowsAreShown();
    void intervalFollowsTheSlider_data();
    void intervalFollowsTheSlider();
    void intervalShootingTakesPicturesUntilStopped();
    void tickWhilePicturesArePendingTakesNoPicture();
};

void ReleaseControlTest::picturePathJoinsFolderAndName_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("trailing separator") << "/data/pics/"
                                        << "/data/pics/focus.jpg";
    QTest::newRow("no trailing separator") << "/data/pics"
                                           << "/data/pics/focus.jpg";
    QTest::newRow("root") << "/"
                          << "/focus.jpg";
    // An empty folder must not gain a separator, or the path would point to the root as in the row
    // above.
    QTest::newRow("none") << ""
                          << "focus.jpg";
}

void ReleaseControlTest::picturePathJoinsFolderAndName() {
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(pictureFilePath(folder), path);
}

void ReleaseControlTest::storageRecordHoldsZeroThePathAndATerminator() {
    // The umlaut makes the byte count differ from the character count, so a record sized by
    // characters would fail. In UTF-8 with a two-byte umlaut these 23 characters take 24 bytes and
    // the record 29: four zeros, the path and the terminator.
    const QString path = QStringLiteral("/tmp/Bilder \u00e4/focus.jpg");
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray record = storageRecord(path);
    QCOMPARE(record.size(), encoded.size() + 5);
    QCOMPARE(record.left(4), QByteArray(4, '\0'));
    QCOMPARE(record.mid(4, encoded.size()), encoded);
    QCOMPARE(record.back(), '\0');
    // Reading the bytes through the SDK's own struct checks that its path member begins right
    // after the four zero bytes. The QByteArray made from it stops at the first zero, so the
    // comparison also needs the terminator in its place.
    const auto* storage = reinterpret_cast<const QXStorageRecord*>(record.constData());
    QCOMPARE(QByteArray(storage->path), encoded);
}

void ReleaseControlTest::defaultSaveFolderIsWritableAndEndsInASeparator() {
    const QString folder = defaultSaveFolder();
    QVERIFY(folder.endsWith(QLatin1Char('/')));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo(folder).isWritable());
}

void ReleaseControlTest::rawIsRefusedAndSmallNormalSelected_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Release") << "cmdQuickRelease";
    QTest::newRow("Start Timer") << "cmdRelease";
}

void ReleaseControlTest::rawIsRefusedAndSmallNormalSelected() {
    QFETCH(QString, button);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.chooseQuality(kEntryRaw);
    QCOMPARE(h.qualityList()->currentText(), QStringLiteral("RAW"));
    // Connecting and choosing RAW make calls of their own. With the log cleared here, the format
    // call found below can only come from the refusal.
    qxsimClearCallLog();
    QTest::mousePress(h.window->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(h.boxes.shown, (QList<Shown>{plainBox(kRawRefusal)}));
    QCOMPARE(h.qualityList()->currentText(), QStringLiteral("SMALL/NORMAL"));
    QVERIFY(callLog().contains(
        QStringLiteral("QXSetImageFormatAttribute(%1,2,2)").arg(h.connection().source())));
    // The refusal has to come before anything is started: no release reaches the camera, nothing
    // is pending, and the interval timer and its button stay as they were.
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QVERIFY(!h.release().releasePending());
    QVERIFY(!h.release().timerRunning());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
}

void ReleaseControlTest::releaseWithNoKindTickedStillReleases() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.setKinds(false, false);
    // With no kind ticked only the interval timer is barred; a single release stays possible.
    QVERIFY(!h.timerButton()->isEnabled());
    QVERIFY(h.releaseButton()->isEnabled());
    qxsimClearCallLog();
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    // Nothing waits for a picture here, so the flag is seen as the press left it: set by the
    // release call itself and not by data coming in.
    QVERIFY(h.release().releasePending());
    QVERIFY(h.boxes.shown.isEmpty());
    // One ticked kind is enough to allow the timer again.
    h.setKinds(true, false);
    QVERIFY(h.timerButton()->isEnabled());
}

void ReleaseControlTest::releaseFetchesAndShowsThePicture() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(QFileInfo::exists(h.picturePath()));
    QCOMPARE(h.view()->picture().size(), QSize(1536, 1024));  // SMALL/NORMAL
    const QStringList names = callNames();
    // Taking the rest of the log from the first lock onwards checks the order and also that no
    // further call follows. The log was not cleared after connecting, so this also relies on
    // connecting not locking the camera's controls.
    QCOMPARE(names.mid(names.indexOf(QStringLiteral("QXLockUI"))),
             (QStringList{"QXLockUI", "QXGetReleasedData", "QXUnlockUI", "QXGetNumAvailableShot"}));
    // The SDK writes a part file beside "focus.jpg", which then takes its place.
    const QString fetch = callLog().filter(QStringLiteral("QXGetReleasedData")).value(0);
    QVERIFY2(fetch.contains(QStringLiteral(",0,3,\"%1/.focus-").arg(h.folder.path())),
             qPrintable(fetch));
    QVERIFY(h.leftoverParts().isEmpty());
    // One progress window, started over the main window before the fetch and finished after it.
    QCOMPARE(h.progress.made, 1);
    QCOMPARE(h.progress.calls.first(), QStringLiteral("start"));
    QCOMPARE(h.progress.calls.last(), QStringLiteral("finish"));
    // The calls must be one start, at least one update and one finish. Everything but the first
    // and last entry has to be an update, so a log of 7 calls needs 5 of them, and the entry
    // before the finish has to have reached 100.
    QVERIFY(h.progress.calls.size() > 2);
    QCOMPARE(h.progress.calls.filter(QStringLiteral("update")).size(), h.progress.calls.size() - 2);
    QCOMPARE(h.progress.calls.at(h.progress.calls.size() - 2), QStringLiteral("update 100 0"));
    QCOMPARE(h.progress.owners, (QList<QWidget*>{h.window.get()}));
    // The progress object is dropped once the transfer is over, so code that asks for it between
    // shots has to expect null.
    QVERIFY(h.release().transferProgress() == nullptr);  // released after a good run
    QCOMPARE(h.window->findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
             QStringLiteral("Waiting"));
}

void ReleaseControlTest::twoItemsAreFetchedIntoOneFileAndTheSecondIsShown() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.setKinds(true, true);
    QVERIFY(callLog().contains(
        QStringLiteral("QXSelectReleaseDataKind(%1,3)").arg(h.connection().source())));
    // The selection of both kinds was checked in the old log; clearing it leaves only the calls of
    // this one shot.
    qxsimClearCallLog();
    QVERIFY(h.shoot());
    const QStringList fetches = callLog().filter(QStringLiteral("QXGetReleasedData"));
    QCOMPARE(fetches.size(), 2);
    // Comparing whole log entries covers all the logged arguments, not just the path.
    QCOMPARE(fetches.at(0), fetches.at(1));  // the same file both times
    // The two items share one progress window, which is started and finished anew for each of
    // them.
    QCOMPARE(h.progress.made, 1);
    QCOMPARE(h.progress.calls.count(QStringLiteral("start")), 2);
    QCOMPARE(h.progress.calls.count(QStringLiteral("finish")), 2);
    // The thumbnail came first; the view ends with the full picture.
    QCOMPARE(h.view()->picture().size(), QSize(1536, 1024));
    QCOMPARE(QImage(h.picturePath()).size(), QSize(1536, 1024));
    // Both items must have been collected; one left behind would still count as pending in the
    // simulator.
    QCOMPARE(qxsimPendingItems(), 0u);
}

void ReleaseControlTest::releaseRequestEventReleasesThenFetches() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // The exposure outlasts the calls up to the fetch, so the fetch claims the item before the
    // camera could announce it (event 29) however slowly this runs.
    qxsimSetTiming(0, 300);
    // The event is only a request. The program has to call QXRelease itself and then fetch, which
    // is why the expected calls below begin with the release.
    qxsimDeliverReleaseEvent(QX_RELEASE_EVENT_RELEASE_REQUEST, 0);
    // The event's work goes on after the delivering call returns, so the test waits for the unlock
    // that follows the fetch.
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    const QStringList names = callNames();
    QCOMPARE(names.mid(names.indexOf(QStringLiteral("QXRelease"))),
             (QStringList{"QXRelease", "QXLockUI", "QXGetReleasedData", "QXUnlockUI",
                          "QXGetNumAvailableShot"}));
    QVERIFY(!h.release().releasePending());
    QCOMPARE(h.view()->picture().size(), QSize(1536, 1024));
}

void ReleaseControlTest::shotsAvailableAreCountedAfterEveryShot() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // Starting from 3, the two shots must leave 2 and then 1, as the loop expects.
    qxsimSetAvailableShots(3);
    for (const char* left : {"2", "1"}) {
        QVERIFY(h.shoot());
        const QString text = h.window->informationText();
        QVERIFY2(
            text.contains(QStringLiteral("NumAvailableShot = %1\r\n").arg(QLatin1String(left))),
            qPrintable(text));
        // The old line is replaced, not joined by a second one: after the second shot a count of 2
        // would mean that the stale number is still shown.
        QCOMPARE(text.count(QStringLiteral("NumAvailableShot")), 1);
        QVERIFY(text.contains(QStringLiteral("ImageQuality = ")));  // the rest of the text stays
    }
}

void ReleaseControlTest::picturesAreDeletedFromTheCardAsChosenInTheWindow() {
    {
        // The inner block is the first run of the program. Its harness has to be gone before the
        // next one is built, so that what the second window knows can only come from what was
        // stored.
        ReleaseHarness h;
        auto* choice = h.find<QAction>("mnuDeleteFromCard");
        QVERIFY(choice && choice->isCheckable() && !choice->isChecked());
        QVERIFY(h.connectWithFolder());
        // An unticked menu entry is not the same as a choice: until the user has triggered it, the
        // library is told nothing and its own default holds.
        QVERIFY(callLog().filter(QStringLiteral("QXSetDeleteAfterFetch")).isEmpty());
        QVERIFY(h.shoot());  // no choice yet: the library's default, which keeps them
        QCOMPARE(qxsimPicturesDeleted(), 0u);
        // Triggering while connected takes effect at once, so the shot that follows is the first
        // one deleted.
        choice->trigger();
        QVERIFY(callLog().contains(
            QStringLiteral("QXSetDeleteAfterFetch(%1,1)").arg(h.connection().source())));
        QVERIFY(h.shoot());
        QCOMPARE(qxsimPicturesDeleted(), 1u);
        QVERIFY(h.boxes.shown.isEmpty());
    }
    // The choice is there in the next run and reaches the library as it connects.
    Harness next("libQXSDK.so", false);
    QVERIFY(next.find<QAction>("mnuDeleteFromCard")->isChecked());
    // Here nobody touches the menu before connecting, so the call with 1 has to be made by
    // connecting itself.
    QVERIFY(next.window->startUp());
    next.connectButton()->click();
    QVERIFY(callLog().contains(
        QStringLiteral("QXSetDeleteAfterFetch(%1,1)").arg(next.connection().source())));
    // Turning the choice off again sends an explicit 0; falling silent would leave the library
    // deleting.
    next.find<QAction>("mnuDeleteFromCard")->trigger();
    QVERIFY(callLog().contains(
        QStringLiteral("QXSetDeleteAfterFetch(%1,0)").arg(next.connection().source())));
}

void ReleaseControlTest::everyShotIsKeptAsANumberedFileWhenAsked() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    const QDir folder(h.folder.path());
    // The hyphen in the pattern leaves out focus.jpg. Sorting by name gives the order of the
    // shots, because the numbers are padded to four digits.
    const auto kept = [&folder] {
        return folder.entryList({QStringLiteral("focus-*.jpg")}, QDir::Files, QDir::Name);
    };
    QVERIFY(h.shoot());  // by default only focus.jpg
    QVERIFY(kept().isEmpty());

    // A kept shot from an earlier night is never overwritten: numbering goes on above it.
    QFile earlier(folder.filePath(QStringLiteral("focus-0005.jpg")));
    // The highest number present counts, not the number of files: with only 0005 in the folder the
    // next shots become 0006 and 0007, not 0001 or 0002. The content is compared afterwards to
    // show that the old file was left alone.
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    h.find<QAction>("mnuKeepEveryShot")->trigger();
    h.setKinds(true, true);  // a thumbnail and the picture: one kept file per shot
    QVERIFY(h.shoot());
    QVERIFY(h.shoot());
    QCOMPARE(kept(), (QStringList{"focus-0005.jpg", "focus-0006.jpg", "focus-0007.jpg"}));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    QFile newest(folder.filePath(QStringLiteral("focus-0007.jpg")));
    QFile picture(h.picturePath());
    QVERIFY(newest.open(QIODevice::ReadOnly) && picture.open(QIODevice::ReadOnly));
    // The kept file must equal focus.jpg byte for byte, and its size shows that it holds the full
    // picture and not the thumbnail fetched before it.
    QCOMPARE(newest.readAll(), picture.readAll());
    QCOMPARE(QImage(newest.fileName()).size(), QSize(1536, 1024));

    // The series, and so its CSV, names each shot's own file beside its figure.
    const FocusSeries& series = h.window->view().focus().meter().series();
    // The measuring may finish after the shot itself, hence the wait. The series also holds the
    // first shot, taken before keeping was switched on, so the kept ones are at index 1 and 2.
    QTRY_COMPARE(series.shots().size(), size_t(3));
    QCOMPARE(series.shots()[1].fileName, QStringLiteral("focus-0006.jpg"));
    QCOMPARE(series.shots()[2].fileName, QStringLiteral("focus-0007.jpg"));
    const QStringList lines = series.csv(FigureKind::Contrast).split(QLatin1Char('\n'));
    // The line at index 3 belongs to the third shot, so one line comes before the shots. Counted
    // from 0, field 2 holds the file name and field 3 the figure.
    QVERIFY(!lines.value(3).section(QLatin1Char(','), 3, 3).isEmpty());
    QCOMPARE(lines.value(3).section(QLatin1Char(','), 2, 2), QStringLiteral("focus-0007.jpg"));
}

void ReleaseControlTest::filmStripShowsAKeptShotAgainUntilTheNextShot() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // Keeping is switched on before the first shot, so all three have a file of their own,
    // numbered from 0001, that the strip can load again.
    h.find<QAction>("mnuKeepEveryShot")->trigger();
    const FocusSeries& series = h.window->view().focus().meter().series();
    for (int shot = 0; shot < 3; ++shot) {
        QVERIFY(h.shoot());
    }
    QTRY_COMPARE(series.shots().size(), size_t(3));
    // The strip is opened only after the shots, so it has to list those already in the series.
    h.find<QAction>("mnuFilmStrip")->trigger();
    auto* strip = h.window->findChild<QWidget*>(QStringLiteral("frmFilmStrip"));
    QVERIFY(strip && strip->isVisible());
    auto* list = strip->findChild<QListWidget*>(QStringLiteral("lstShots"));
    QTRY_COMPARE(list->count(), 3);
    QVERIFY2(list->item(0)->text().startsWith(QStringLiteral("#1 Contrast ")),
             qPrintable(list->item(0)->text()));
    QVERIFY(!list->item(0)->icon().isNull());

    // The status bar tells the shot shown, by its number, with its figure and its change as
    // measured when it came in; the next shot brings the newest's back.
    auto* figure = h.find<QLabel>("PanelFigure");
    auto* status = h.find<QLabel>("Panel1");
    // The click goes to the viewport, the child widget that receives a list's mouse events. Rows
    // count from 0, so click(1) picks shot #2.
    const auto click = [list](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    // A copy, because the series grows with the next shot while these values are still needed for
    // comparison.
    const std::vector<FocusShot> taken = series.shots();
    const QString newest = figure->text();
    QCOMPARE(newest, statusText(FigureKind::Contrast, taken[2].figures, &taken[1].figures));
    // Shot #2 is compared with shot #1, its neighbour at the time, and not with the newest.
    click(1);
    QCOMPARE(figure->text(),
             QStringLiteral("#2 ") +
                 statusText(FigureKind::Contrast, taken[1].figures, &taken[0].figures));
    QCOMPARE(status->text(), QStringLiteral("Showing focus-0002.jpg"));
    // The first shot has none before it, so its text is built without a change, which the null
    // pointer stands for.
    click(0);
    QCOMPARE(figure->text(),
             QStringLiteral("#1 ") + statusText(FigureKind::Contrast, taken[0].figures, nullptr));
    QCOMPARE(status->text(), QStringLiteral("Showing focus-0001.jpg"));

    const QString first = QDir(h.folder.path()).filePath(QStringLiteral("focus-0001.jpg"));
    // QImage's comparison fails for differing formats even when the pixels match, so the file's
    // picture is first converted to the format of the view.
    QCOMPARE(h.view()->picture(), QImage(first).convertToFormat(h.view()->picture().format()));
    // At this point focus.jpg holds the third shot, so a view that had merely stayed on the newest
    // picture would fail here.
    QVERIFY(h.view()->picture() !=
            QImage(h.picturePath()).convertToFormat(h.view()->picture().format()));
    QCOMPARE(series.shots().size(), size_t(3));  // shown again, not measured again

    QVERIFY(h.shoot());  // the newest returns with the next shot
    QCOMPARE(h.view()->picture(),
             QImage(h.picturePath()).convertToFormat(h.view()->picture().format()));
    QTRY_COMPARE(list->count(), 4);
    QCOMPARE(figure->text(), statusText(FigureKind::Contrast, series.shots()[3].figures,
                                        &series.shots()[2].figures));
    QCOMPARE(status->text(), QStringLiteral("Waiting"));

    // A kept file removed meanwhile: said, and the newest stays with its figure.
    const QString told = figure->text();
    const QImage shown = h.view()->picture();
    // Row 1 stays in the list although its file is gone, so the loss is only noticed when the row
    // is clicked.
    QVERIFY(QFile::remove(QDir(h.folder.path()).filePath(QStringLiteral("focus-0002.jpg"))));
    click(1);
    QCOMPARE(status->text(), QStringLiteral("focus-0002.jpg can no longer be read"));
    QCOMPARE(h.view()->picture(), shown);
    QCOMPARE(figure->text(), told);

    // The same button disconnects and connects. The list must be empty afterwards although the
    // strip window stays open.
    h.connectButton()->click();  // disconnect, then connect again: a new strip
    h.connectButton()->click();
    QVERIFY(h.connection().connected());
    QCOMPARE(list->count(), 0);
}

void ReleaseControlTest::longExposureIsCountedDownWithReleaseHeldOff() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    auto* shutter = h.find<QComboBox>("lbShutterSpeed");
    auto* status = h.find<QLabel>("Panel1");
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the lambda emits it to make the window act on the entry.
    const auto chooseShutter = [&](const QString& time) {
        const int entry = static_cast<int>(shutterSpeedEntries().indexOf(time));
        shutter->setCurrentIndex(entry);
        emit shutter->activated(entry);
    };
    // A short exposure: nothing to count, Release stays as it was.
    chooseShutter(QStringLiteral("1/125"));
    QVERIFY(h.shoot());
    QVERIFY(!h.release().exposing());
    QCOMPARE(status->text(), QStringLiteral("Waiting"));

    chooseShutter(QStringLiteral("30"));
    qxsimSetTiming(0.05, 1);  // 30 s of the camera's are 1.5 s here
    qxsimClearCallLog();
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    // A long exposure is entered within the press itself: the flag, the disabled button and the
    // first text are all checked with no wait in between.
    QVERIFY(h.release().exposing());
    QVERIFY(!h.releaseButton()->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("Exposing: 30 s left"));
    QTRY_COMPARE(status->text(), QStringLiteral("Exposing: 29 s left"));
    QVERIFY(!h.release().spaceTyped());  // no second shot while the camera exposes
    // The wait ends when the picture has arrived, and only then may the button and the status text
    // return to normal.
    QTRY_VERIFY_WITH_TIMEOUT(!h.release().releasePending(), 10000);
    // The count is still 1, so the space typed during the exposure did not reach the camera.
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    QVERIFY(!h.release().exposing());
    QVERIFY(h.releaseButton()->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("Waiting"));
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseControlTest::scrollPositionIsKeptAcrossPictures() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    const QImage first = h.view()->picture();
    h.view()->BottomRight();
    const int hpos = h.view()->getHPosition();
    const int vpos = h.view()->getVPosition();
    // Both positions must be off zero, or keeping them would prove nothing; that takes a picture
    // larger than the view in both directions.
    QVERIFY(hpos < 0 && vpos < 0);
    QVERIFY(h.shoot());
    QVERIFY(h.view()->picture() != first);  // a new shot, focused differently
    QCOMPARE(h.view()->getHPosition(), hpos);
    QCOMPARE(h.view()->getVPosition(), vpos);
}

void ReleaseControlTest::historyIsUpdatedOnlyWhenBothWindowsAreShown_data() {
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("history");
    QTest::newRow("neither") << false << false;
    QTest::newRow("zoom only") << true << false;
    QTest::newRow("history only") << false << true;
    QTest::newRow("both") << true << true;
}

void ReleaseControlTest::historyIsUpdatedOnlyWhenBothWindowsAreShown() {
    QFETCH(bool, zoom);
    QFETCH(bool, history);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    MainView& view = h.window->view();
    // Both windows exist in every row; the ones not wanted are hidden again.
    view.showFocusHistory();
    view.showFocusZoom();
    // Without delete-on-close the history window outlives a close, so the pointer can still be
    // followed after the shots.
    view.historyWindow()->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!zoom) {
        view.zoomWindow()->hide();
    }
    if (!history) {
        view.historyWindow()->hide();
    }
    QVERIFY(h.shoot());
    // Two shots are needed to fill two places of the history. The third place must stay empty in
    // all four rows, which shows that a shot is entered once and not twice.
    QVERIFY(h.shoot());
    const bool expected = zoom && history;
    QCOMPARE(!view.historyWindow()->picture(0).isNull(), expected);
    QCOMPARE(!view.historyWindow()->picture(1).isNull(), expected);
    QVERIFY(view.historyWindow()->picture(2).isNull());
}

void ReleaseControlTest::intervalFollowsTheSlider_data() {
    QTest::addColumn<int>("seconds");
    QTest::newRow("1 s") << 1;
    QTest::newRow("8 s") << 8;
    QTest::newRow("15 s") << 15;
}

void ReleaseControlTest::intervalFollowsTheSlider() {
    QFETCH(int, seconds);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // Moving the slider alone must update the text field; the timer is only set when the button is
    // pressed, 8 s becoming 8000 ms.
    h.find<QSlider>("Slider1")->setValue(seconds);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QString::number(seconds));
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    auto* timer = h.find<QTimer>("Timer2");
    QCOMPARE(timer->interval(), seconds * 1000);
    QCOMPARE(h.release().intervalTimerInterval(), seconds * 1000);
    QVERIFY(timer->isActive());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Stop Timer"));
    QVERIFY(h.release().timerRunning());
    // While the timer runs, connecting and single releases are locked out; stopping has to give
    // both buttons back.
    QVERIFY(!h.connectButton()->isEnabled());
    QVERIFY(!h.releaseButton()->isEnabled());
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);  // the first picture at once

    // The same button stops the timer. Its interval is then reported as 0, which is how a stopped
    // timer reads through the control.
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QVERIFY(!timer->isActive());
    QCOMPARE(h.release().intervalTimerInterval(), 0);
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(!h.release().timerRunning());
    // Nothing here waits for the first picture, yet no release may be left pending once the timer
    // is stopped.
    QVERIFY(!h.release().releasePending());
    QVERIFY(h.connectButton()->isEnabled());
    QVERIFY(h.releaseButton()->isEnabled());
}

void ReleaseControlTest::intervalShootingTakesPicturesUntilStopped() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.find<QSlider>("Slider1")->setValue(1);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    // The first picture is taken at once and the second about a second later, so two fetches fit
    // well into the limit. Waiting for the fetch and not the release means that no shot is cut off
    // by the stop.
    QTRY_COMPARE_WITH_TIMEOUT(countOf(callNames(), "QXGetReleasedData"), 2, 5000);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    const int released = countOf(callNames(), "QXRelease");
    // Two fetches for two releases: no third shot had begun when the timer was stopped.
    QCOMPARE(released, 2);
    QTest::qWait(1300);  // longer than one interval: no further picture once stopped
    QCOMPARE(countOf(callNames(), "QXRelease"), released);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseControlTest::tickWhilePicturesArePendingTakesNoPicture() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimSetTiming(0, 60000);  // the pictures of this release stay on their way
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QVERIFY(h.release().releasePending());
    // The tick is emitted by hand, without starting the timer. The empty braces fill the private
    // argument with which Qt marks this signal.
    emit h.find<QTimer>("Timer2")->timeout({});
    // A return of 0 means that no picture was taken. The count checked next covers both this call
    // and the tick before it.
    QCOMPARE(h.release().TakePicture(), 0);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    // "Release" clears the flag and releases again.
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QCOMPARE(countOf(callNames(), "QXRelease"), 2);
}

QTEST_MAIN(ReleaseControlTest)
#include "release_control_test.moc"
