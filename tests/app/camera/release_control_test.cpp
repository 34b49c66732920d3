// Shutter release, interval shooting and picture transfer of the main window against the
// simulated camera.
#include "camera/release_control.h"
#include "camera/camera_settings.h"
#include "sharpline_harness.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

const QString kRawRefusal = QStringLiteral(
    "Make sure you select something other than RAW setting for focus aid. RAW images take to "
    "long too download. I suggest SMALL/NORMAL.");
const QString kTransferError = QStringLiteral(
    "Unable to connect to Camera. Switch Camera off then on and try again.ErrorCode = 0x");

// Every call made on every progress window, in order, with the owner each was started with.
struct ProgressLog {
    int made = 0;
    QStringList calls;
    QList<QWidget*> owners;
};

class RecordingProgress final : public TransferProgress {
  public:
    explicit RecordingProgress(ProgressLog& log) : log_(log) {}
    void update(uint32_t& progress, int32_t& status) override {
        log_.calls.append(QStringLiteral("update %1 %2").arg(progress).arg(status));
    }
    void start(QWidget* owner) override {
        log_.calls.append(QStringLiteral("start"));
        log_.owners.append(owner);
    }
    void finish() override { log_.calls.append(QStringLiteral("finish")); }

  private:
    ProgressLog& log_;
};

class ScriptedChooser final : public FolderChooser {
  public:
    std::optional<QString> answer;
    int runs = 0;
    QString title;
    QString preselected;
    QWidget* owner = nullptr;
    std::optional<QString> choose(QWidget* shownOver, const QString& shownTitle,
                                  const QString& start) override {
        ++runs;
        owner = shownOver;
        title = shownTitle;
        preselected = start;
        return answer;
    }
};

int countOf(const QStringList& names, const char* name) {
    return static_cast<int>(names.count(QLatin1String(name)));
}

// A connected window whose pictures go to a folder of its own and whose progress is recorded.
struct ReleaseHarness : Harness {
    QTemporaryDir folder;
    ProgressLog progress;
    ScriptedChooser* chooser = nullptr;

    ReleaseHarness() {
        auto scripted = std::make_unique<ScriptedChooser>();
        chooser = scripted.get();
        release().setFolderChooser(std::move(scripted));
        release().setProgressFactory([this] {
            ++progress.made;
            return std::make_unique<RecordingProgress>(progress);
        });
    }
    ReleaseControl& release() { return window->releaseControl(); }
    QPushButton* releaseButton() const { return find<QPushButton>("cmdQuickRelease"); }
    QPushButton* timerButton() const { return find<QPushButton>("cmdRelease"); }
    QComboBox* qualityList() const { return find<QComboBox>("lbQualitySize"); }
    ScrollingImage* view() const { return window->view().ImageDisp(); }
    QString picturePath() const { return folder.path() + QStringLiteral("/focus.jpg"); }

    bool connectWithFolder() {
        if (!startAndConnect()) {
            return false;
        }
        find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
        return true;
    }
    void chooseQuality(int entry) {
        qualityList()->setCurrentIndex(entry);
        emit qualityList()->activated(entry);
    }
    void setKinds(bool thumbnail, bool fullSize) {
        for (auto [name, wanted] :
             {std::pair{"chkRel0", thumbnail}, std::pair{"chkRel1", fullSize}}) {
            auto* box = find<QCheckBox>(name);
            if (box->isChecked() != wanted) {
                box->click();
            }
        }
    }
    // One shot through "Release" until its pictures are shown.
    bool shoot() {
        QTest::mousePress(releaseButton(), Qt::LeftButton);
        return QTest::qWaitFor([this] { return !connection().releasePending; }, 10000);
    }
};

}  // namespace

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
    void scrollPositionIsKeptAcrossPictures();
    void historyIsUpdatedOnlyWhenBothWindowsAreShown_data();
    void historyIsUpdatedOnlyWhenBothWindowsAreShown();

    void intervalFollowsTheSlider_data();
    void intervalFollowsTheSlider();
    void intervalShootingTakesPicturesUntilStopped();
    void tickWhilePicturesArePendingTakesNoPicture();

    void transferFailingWithNoDataEndsSilently();
    void failuresShowTheirBoxes_data();
    void failuresShowTheirBoxes();
    void failedFetchStopsTheRunAndKeepsThePicture();

    void spaceReleasesOnlyWhileReleaseIsEnabled_data();
    void spaceReleasesOnlyWhileReleaseIsEnabled();
    void spaceInAFocusedControlReleasesOnce();
    void spacePassedUpThroughParentsReleasesOnce();
    void quickReleaseFromTheZoomWindowReleases();

    void browseChoosesTheSaveFolder_data();
    void browseChoosesTheSaveFolder();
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
    QTest::newRow("none") << ""
                          << "focus.jpg";
}

void ReleaseControlTest::picturePathJoinsFolderAndName() {
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(pictureFilePath(folder), path);
}

void ReleaseControlTest::storageRecordHoldsZeroThePathAndATerminator() {
    const QString path = QStringLiteral("/tmp/Bilder \u00e4/focus.jpg");
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray record = storageRecord(path);
    QCOMPARE(record.size(), encoded.size() + 5);
    QCOMPARE(record.left(4), QByteArray(4, '\0'));
    QCOMPARE(record.mid(4, encoded.size()), encoded);
    QCOMPARE(record.back(), '\0');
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
    qxsimClearCallLog();
    QTest::mousePress(h.window->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(h.boxes.shown, (QList<Shown>{plainBox(kRawRefusal)}));
    QCOMPARE(h.qualityList()->currentText(), QStringLiteral("SMALL/NORMAL"));
    QVERIFY(callLog().contains(
        QStringLiteral("QXSetImageFormatAttribute(%1,2,2)").arg(h.connection().sourceHandle)));
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QVERIFY(!h.connection().releasePending);
    QVERIFY(!h.connection().timerRunning);
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
}

void ReleaseControlTest::releaseWithNoKindTickedStillReleases() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.setKinds(false, false);
    QVERIFY(!h.timerButton()->isEnabled());
    QVERIFY(h.releaseButton()->isEnabled());
    qxsimClearCallLog();
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    QVERIFY(h.connection().releasePending);
    QVERIFY(h.boxes.shown.isEmpty());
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
    QCOMPARE(names.mid(names.indexOf(QStringLiteral("QXLockUI"))),
             (QStringList{"QXLockUI", "QXGetReleasedData", "QXUnlockUI"}));
    const QString fetch = callLog().filter(QStringLiteral("QXGetReleasedData")).value(0);
    QVERIFY2(fetch.endsWith(QStringLiteral(",0,3,\"%1\")").arg(h.picturePath())),
             qPrintable(fetch));
    // One progress window, started over the main window before the fetch and finished after it.
    QCOMPARE(h.progress.made, 1);
    QCOMPARE(h.progress.calls.first(), QStringLiteral("start"));
    QCOMPARE(h.progress.calls.last(), QStringLiteral("finish"));
    QVERIFY(h.progress.calls.size() > 2);
    QCOMPARE(h.progress.calls.filter(QStringLiteral("update")).size(), h.progress.calls.size() - 2);
    QCOMPARE(h.progress.calls.at(h.progress.calls.size() - 2), QStringLiteral("update 100 0"));
    QCOMPARE(h.progress.owners, (QList<QWidget*>{h.window.get()}));
    QVERIFY(h.release().transferProgress() == nullptr);  // released after a good run
    QCOMPARE(h.window->findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
             QStringLiteral("Waiting"));
}

void ReleaseControlTest::twoItemsAreFetchedIntoOneFileAndTheSecondIsShown() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.setKinds(true, true);
    QVERIFY(callLog().contains(
        QStringLiteral("QXSelectReleaseDataKind(%1,3)").arg(h.connection().sourceHandle)));
    qxsimClearCallLog();
    QVERIFY(h.shoot());
    const QStringList fetches = callLog().filter(QStringLiteral("QXGetReleasedData"));
    QCOMPARE(fetches.size(), 2);
    QCOMPARE(fetches.at(0), fetches.at(1));  // the same file both times
    QCOMPARE(h.progress.made, 1);
    QCOMPARE(h.progress.calls.count(QStringLiteral("start")), 2);
    QCOMPARE(h.progress.calls.count(QStringLiteral("finish")), 2);
    // The thumbnail came first; the view ends with the full picture.
    QCOMPARE(h.view()->picture().size(), QSize(1536, 1024));
    QCOMPARE(QImage(h.picturePath()).size(), QSize(1536, 1024));
    QCOMPARE(qxsimPendingItems(), 0u);
}

void ReleaseControlTest::releaseRequestEventReleasesThenFetches() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimDeliverReleaseEvent(QX_RELEASE_EVENT_RELEASE_REQUEST, 0);
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    const QStringList names = callNames();
    QCOMPARE(names.mid(names.indexOf(QStringLiteral("QXRelease"))),
             (QStringList{"QXRelease", "QXLockUI", "QXGetReleasedData", "QXUnlockUI"}));
    QVERIFY(!h.connection().releasePending);
    QCOMPARE(h.view()->picture().size(), QSize(1536, 1024));
}

void ReleaseControlTest::scrollPositionIsKeptAcrossPictures() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    const QImage first = h.view()->picture();
    h.view()->setHPosition(300 * 15);
    h.view()->setVPosition(200 * 15);
    const int hpos = h.view()->getHPosition();
    const int vpos = h.view()->getVPosition();
    QVERIFY(hpos > 0 && vpos > 0);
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
    view.historyWindow()->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!zoom) {
        view.zoomWindow()->hide();
    }
    if (!history) {
        view.historyWindow()->hide();
    }
    QVERIFY(h.shoot());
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
    h.find<QSlider>("Slider1")->setValue(seconds);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QString::number(seconds));
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    auto* timer = h.find<QTimer>("Timer2");
    QCOMPARE(timer->interval(), seconds * 1000);
    QCOMPARE(h.release().intervalTimerInterval(), seconds * 1000);
    QVERIFY(timer->isActive());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Stop Timer"));
    QVERIFY(h.connection().timerRunning);
    QVERIFY(!h.connectButton()->isEnabled());
    QVERIFY(!h.releaseButton()->isEnabled());
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);  // the first picture at once

    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QVERIFY(!timer->isActive());
    QCOMPARE(h.release().intervalTimerInterval(), 0);
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(!h.connection().timerRunning);
    QVERIFY(!h.connection().releasePending);
    QVERIFY(h.connectButton()->isEnabled());
    QVERIFY(h.releaseButton()->isEnabled());
}

void ReleaseControlTest::intervalShootingTakesPicturesUntilStopped() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.find<QSlider>("Slider1")->setValue(1);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(countOf(callNames(), "QXGetReleasedData"), 2, 5000);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    const int released = countOf(callNames(), "QXRelease");
    QCOMPARE(released, 2);
    QTest::qWait(1300);  // longer than one interval: no further picture once stopped
    QCOMPARE(countOf(callNames(), "QXRelease"), released);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseControlTest::tickWhilePicturesArePendingTakesNoPicture() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.connection().releasePending = true;
    emit h.find<QTimer>("Timer2")->timeout({});
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QCOMPARE(h.release().TakePicture(), 0);
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    h.connection().releasePending = false;
    emit h.find<QTimer>("Timer2")->timeout({});
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    QVERIFY(h.connection().releasePending);
}

void ReleaseControlTest::transferFailingWithNoDataEndsSilently() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction("QXGetReleasedData", 0x20005, 0, -1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(countOf(callNames(), "QXGetReleasedData"), 1);
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(h.connection().releasePending);
    QVERIFY(h.view()->picture().isNull());
    // The interval timer then takes no picture until "Release" clears the flag.
    h.release().intervalTick();
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    // The progress of the failed run stays held until the next run.
    QVERIFY(h.release().transferProgress() != nullptr);
}

void ReleaseControlTest::failuresShowTheirBoxes_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pendingAfter");
    QTest::newRow("release") << "QXRelease" << 0x2000F
                             << communicationError(QStringLiteral("2000F")) << true;
    QTest::newRow("lock") << "QXLockUI" << 0x9 << kTransferError + QStringLiteral("9") << true;
    QTest::newRow("fetch") << "QXGetReleasedData" << int(0x8000000D)
                           << kTransferError + QStringLiteral("8000000D") << true;
    QTest::newRow("unlock") << "QXUnlockUI" << 0x1 << kTransferError + QStringLiteral("1") << false;
}

void ReleaseControlTest::failuresShowTheirBoxes() {
    QFETCH(QString, function);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, pendingAfter);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction(function.toLatin1().constData(), status, 0, 1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown.first(), criticalError(text));
    QTest::qWait(50);
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.connection().releasePending, pendingAfter);
    QVERIFY(h.releaseButton()->isEnabled());
    if (function != QLatin1String("QXRelease")) {
        // The camera's controls are unlocked on every way out.
        QVERIFY(callNames().endsWith(QStringLiteral("QXUnlockUI")));
    }
}

void ReleaseControlTest::failedFetchStopsTheRunAndKeepsThePicture() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    const QImage shown = h.view()->picture();
    h.setKinds(true, true);
    qxsimClearCallLog();
    qxsimFailFunction("QXGetReleasedData", 0xD, 0, 1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown.first(), criticalError(kTransferError + QStringLiteral("D")));
    QCOMPARE(countOf(callNames(), "QXGetReleasedData"), 1);  // the second item is not fetched
    QCOMPARE(h.view()->picture(), shown);
}

void ReleaseControlTest::spaceReleasesOnlyWhileReleaseIsEnabled_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("releases");
    QTest::newRow("connected") << "connected" << 1;
    QTest::newRow("disconnected") << "disconnected" << 0;
    QTest::newRow("interval shooting") << "interval" << 1;  // only the timer's own first shot
}

void ReleaseControlTest::spaceReleasesOnlyWhileReleaseIsEnabled() {
    QFETCH(QString, state);
    QFETCH(int, releases);
    ReleaseHarness h;
    if (state == QLatin1String("disconnected")) {
        QVERIFY(h.window->startUp());
    } else {
        QVERIFY(h.connectWithFolder());
    }
    if (state == QLatin1String("interval")) {
        h.find<QSlider>("Slider1")->setValue(15);
        QTest::mousePress(h.timerButton(), Qt::LeftButton);
    }
    QTest::keyClick(h.window.get(), Qt::Key_Space);
    QTest::keyClick(h.window.get(), Qt::Key_A);
    QCOMPARE(countOf(callNames(), "QXRelease"), releases);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseControlTest::spaceInAFocusedControlReleasesOnce() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->show();
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    auto* path = h.find<QLineEdit>("txtSavePath");
    path->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), path);
    QTest::keyClick(path, Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    // The key still reaches the control, and the focus moves to "Release".
    QVERIFY(path->text().endsWith(QLatin1Char(' ')));
    QCOMPARE(QApplication::focusWidget(), h.releaseButton());
    path->setText(path->text().chopped(1));  // else the picture goes to a folder that is not there
    // A space on the focused "Release" button itself is one release, not two.
    QVERIFY(QTest::qWaitFor([&h] { return !h.connection().releasePending; }, 10000));
    QTest::keyClick(h.releaseButton(), Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 2);
}

void ReleaseControlTest::spacePassedUpThroughParentsReleasesOnce() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // Nothing has the focus, so the window is where a typed key starts; a frame ignores the
    // key and hands it on to its parents.
    QVERIFY(QApplication::focusWidget() == nullptr);
    QTest::keyClick(h.find<QWidget>("Frame1"), Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QTest::keyClick(h.window.get(), Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
}

void ReleaseControlTest::quickReleaseFromTheZoomWindowReleases() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->view().QuickRelease();
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    h.connectButton()->click();  // disconnect: "Release" is disabled
    qxsimClearCallLog();
    h.window->view().QuickRelease();
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseControlTest::browseChoosesTheSaveFolder_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::newRow("cancelled") << true << ""
                               << "/start/here/";
    QTest::newRow("chosen") << false << "/media/card"
                            << "/media/card/";
    QTest::newRow("chosen with separator") << false << "/"
                                           << "/";
    QTest::newRow("no path") << false << ""
                             << "/start/here/";
}

void ReleaseControlTest::browseChoosesTheSaveFolder() {
    QFETCH(bool, cancel);
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    ReleaseHarness h;
    QVERIFY(h.window->startUp());
    auto* text = h.find<QLineEdit>("txtSavePath");
    text->setText(QStringLiteral("/start/here/"));
    if (!cancel) {
        h.chooser->answer = chosen;
    }
    h.find<QPushButton>("cmdBrowse")->click();
    QCOMPARE(h.chooser->runs, 1);
    QCOMPARE(h.chooser->title, QStringLiteral("Select a Save Directory"));
    QCOMPARE(h.chooser->preselected, QStringLiteral("/start/here/"));
    QCOMPARE(h.chooser->owner, h.window.get());
    QCOMPARE(text->text(), path);
}

QTEST_MAIN(ReleaseControlTest)
#include "release_control_test.moc"
