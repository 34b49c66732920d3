// Shutter release, interval shooting and picture transfer of the main window against the
// simulated camera.
#include "camera/release_control.h"
#include "camera/camera_settings.h"
#include "sharpline_harness.h"
#include "shot_identity.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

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
    QPushButton* releaseButton() const { return find<QPushButton>("cmdQuickRelease"); }
    QPushButton* timerButton() const { return find<QPushButton>("cmdRelease"); }
    QComboBox* qualityList() const { return find<QComboBox>("lbQualitySize"); }
    ScrollingImage* view() const { return window->view().ImageDisp(); }
    QString picturePath() const { return folder.path() + QStringLiteral("/focus.jpg"); }
    // Part files a fetch left behind in the save folder.
    QStringList leftoverParts() const {
        return QDir(folder.path())
            .entryList({QStringLiteral(".focus-*")}, QDir::Files | QDir::Hidden);
    }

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
        return QTest::qWaitFor([this] { return !release().releasePending(); }, 10000);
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
    void newestShotIsShownAfterAFailedRun_data();
    void newestShotIsShownAfterAFailedRun();
    void unusableSaveFolderKeepsTheShotInTheCamera_data();
    void unusableSaveFolderKeepsTheShotInTheCamera();
    void fullDiskKeepsThePreviousPicture();
    void cameraLostDuringAFetchShowsOneBox();
    void smallerPictureIsRestoredInsideTheView();
    void newestHistoryBoxShowsTheNewestPicture();

    void spaceReleasesOnlyWhileReleaseIsEnabled_data();
    void spaceReleasesOnlyWhileReleaseIsEnabled();
    void spaceInAFocusedControlReleasesOnce();
    void spacePassedUpThroughParentsReleasesOnce();
    void buttonsAreNotLeftDrawnPressed_data();
    void buttonsAreNotLeftDrawnPressed();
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
    QVERIFY(!h.release().releasePending());
    QVERIFY(!h.release().timerRunning());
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
    QVERIFY(h.release().releasePending());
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
    // The SDK writes a part file beside "focus.jpg", which then takes its place.
    const QString fetch = callLog().filter(QStringLiteral("QXGetReleasedData")).value(0);
    QVERIFY2(fetch.contains(QStringLiteral(",0,3,\"%1/.focus-").arg(h.folder.path())),
             qPrintable(fetch));
    QVERIFY(h.leftoverParts().isEmpty());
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
    QVERIFY(!h.release().releasePending());
    QCOMPARE(h.view()->picture().size(), QSize(1536, 1024));
}

void ReleaseControlTest::scrollPositionIsKeptAcrossPictures() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    const QImage first = h.view()->picture();
    h.view()->BottomRight();
    const int hpos = h.view()->getHPosition();
    const int vpos = h.view()->getVPosition();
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
    QVERIFY(h.release().timerRunning());
    QVERIFY(!h.connectButton()->isEnabled());
    QVERIFY(!h.releaseButton()->isEnabled());
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);  // the first picture at once

    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QVERIFY(!timer->isActive());
    QCOMPARE(h.release().intervalTimerInterval(), 0);
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(!h.release().timerRunning());
    QVERIFY(!h.release().releasePending());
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
    qxsimSetTiming(0, 60000);  // the pictures of this release stay on their way
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QVERIFY(h.release().releasePending());
    emit h.find<QTimer>("Timer2")->timeout({});
    QCOMPARE(h.release().TakePicture(), 0);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    // "Release" clears the flag and releases again.
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QCOMPARE(countOf(callNames(), "QXRelease"), 2);
}

void ReleaseControlTest::transferFailingWithNoDataEndsSilently() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction("QXGetReleasedData", 0x20005, 0, -1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(countOf(callNames(), "QXGetReleasedData"), 1);
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(h.release().releasePending());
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
    QTest::newRow("lock") << "QXLockUI" << 0x8 << kTransferError + QStringLiteral("8") << true;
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
    QCOMPARE(h.release().releasePending(), pendingAfter);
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

void ReleaseControlTest::newestShotIsShownAfterAFailedRun_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::newRow("lock") << "QXLockUI" << 0x8;
    QTest::newRow("fetch") << "QXGetReleasedData" << int(0x8000000D);
    QTest::newRow("fetch, no data") << "QXGetReleasedData" << 0x20005;
}

void ReleaseControlTest::newestShotIsShownAfterAFailedRun() {
    QFETCH(QString, function);
    QFETCH(int, status);
    ReleaseHarness h;
    qxsimSetFocusSeed(4);  // successive shots are focused clearly differently
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction(function.toLatin1().constData(), status, 0, 1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    QCOMPARE(qxsimPendingItems(), 1u);  // shot 1 is still in the camera
    h.boxes.shown.clear();

    // The next release fetches shot 1 and drops it; shot 2 is shown and kept.
    QVERIFY(h.shoot());
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(qxsimPendingItems(), 0u);
    QCOMPARE(h.release().itemsOwed(), 0);
    QCOMPARE(nearestShot(h.view()->picture(), {1, 2}), 2u);
    QCOMPARE(nearestShot(QImage(h.picturePath()), {1, 2}), 2u);
}

void ReleaseControlTest::unusableSaveFolderKeepsTheShotInTheCamera_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "file";
    QTest::newRow("read-only") << "read-only";
}

void ReleaseControlTest::unusableSaveFolderKeepsTheShotInTheCamera() {
    QFETCH(QString, kind);
    if (kind == QLatin1String("read-only") && geteuid() == 0) {
        QSKIP("root writes into read-only folders");
    }
    ReleaseHarness h;
    qxsimSetFocusSeed(4);
    QVERIFY(h.connectWithFolder());
    QString bad = h.folder.filePath(QStringLiteral("pictures"));
    if (kind == QLatin1String("file")) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("read-only")) {
        QVERIFY(QDir(h.folder.path()).mkdir(QStringLiteral("pictures")));
        QVERIFY(QFile::setPermissions(bad, QFile::ReadOwner | QFile::ExeOwner));
    }
    bad += QLatin1Char('/');
    auto* path = h.find<QLineEdit>("txtSavePath");
    path->setText(bad);

    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(h.boxes.shown.size(), 1);
    const Shown box = h.boxes.shown.first();
    QVERIFY2(box.text.contains(QLatin1Char('"') + bad + QLatin1Char('"')), qPrintable(box.text));
    QVERIFY(!box.text.startsWith(QStringLiteral("Unable")));  // the camera is not to blame
    QCOMPARE(box.icon, MessageIcon::Critical);
    QCOMPARE(countOf(callNames(), "QXGetReleasedData"), 0);
    QCOMPARE(qxsimPendingItems(), 1u);  // the shot waits in the camera

    // With the path put right, the next release brings the newest shot.
    path->setText(h.folder.path() + QLatin1Char('/'));
    QVERIFY(h.shoot());
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(qxsimPendingItems(), 0u);
    QCOMPARE(nearestShot(h.view()->picture(), {1, 2}), 2u);
    QFile::setPermissions(h.folder.filePath(QStringLiteral("pictures")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ReleaseControlTest::fullDiskKeepsThePreviousPicture() {
    ReleaseHarness h;
    qxsimSetFocusSeed(4);
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    QFile picture(h.picturePath());
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray before = picture.readAll();
    picture.close();
    const QImage shown = h.view()->picture();

    {
        // The save folder fills up: no file of this process may grow past half a picture.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = static_cast<rlim_t>(before.size() / 2);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QTest::mousePress(h.releaseButton(), Qt::LeftButton);
        const bool failed = QTest::qWaitFor([&h] { return h.boxes.shown.size() == 1; }, 10000);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(failed);
    }
    QCOMPARE(h.boxes.shown.first(), criticalError(kTransferError + QStringLiteral("D")));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), before);
    picture.close();
    QCOMPARE(h.view()->picture(), shown);
    QVERIFY(h.leftoverParts().isEmpty());

    // The camera used the shot up in the failed fetch; the next release still ends on its own.
    h.boxes.shown.clear();
    QVERIFY(h.shoot());
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(nearestShot(h.view()->picture(), {2, 3}), 3u);
    QVERIFY(h.leftoverParts().isEmpty());
}

void ReleaseControlTest::cameraLostDuringAFetchShowsOneBox() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // A real box keeps the event loop turning while the user reads it.
    h.boxes.whileShown = [] { QTest::qWait(300); };
    // The camera goes away just as the interval shooting's first fetch starts.
    h.release().setProgressFactory([] {
        class Unplugging final : public TransferProgress {
          public:
            void update(uint32_t&, int32_t&) override {}
            void start(QWidget*) override { qxsimLoseCamera(0); }
            void finish() override {}
        };
        return std::make_unique<Unplugging>();
    });
    h.find<QSlider>("Slider1")->setValue(1);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QTRY_VERIFY(!h.connection().connected);
    QTest::qWait(1200);  // longer than an interval: nothing else may come up
    QCOMPARE(h.boxes.shown,
             (QList<Shown>{{QStringLiteral("Camera is no longer available."), MessageIcon::Critical,
                            QStringLiteral("Sharpline"), MessageButtons::Ok}}));
    QVERIFY(!h.release().timerRunning());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(!h.releaseButton()->isEnabled());
}

void ReleaseControlTest::smallerPictureIsRestoredInsideTheView() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->show();  // the view at its full size, wider and higher than a thumbnail
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QVERIFY(h.shoot());
    h.view()->centreImage();
    QVERIFY(h.view()->getHPosition() < 0 && h.view()->getVPosition() < 0);
    h.setKinds(true, false);  // thumbnails only: 160 x 106, smaller than the view
    QVERIFY(h.shoot());
    QCOMPARE(h.view()->picture().size(), QSize(160, 106));
    QCOMPARE(h.view()->getHPosition(), 0);
    QCOMPARE(h.view()->getVPosition(), 0);
    const QRect viewport(QPoint(0, 0), h.view()->model().viewport());
    QVERIFY(viewport.contains(h.view()->model().element()));
}

void ReleaseControlTest::newestHistoryBoxShowsTheNewestPicture() {
    ReleaseHarness h;
    qxsimSetFocusSeed(4);
    QVERIFY(h.connectWithFolder());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QVERIFY(h.shoot());
    h.view()->centreImage();
    MainView& view = h.window->view();
    view.showFocusHistory();
    view.showFocusZoom();
    // Off the main window, whose picture the magnifier copies.
    view.historyWindow()->move(2000, 0);
    view.zoomWindow()->move(2400, 0);
    // The magnifier looks at the middle of the picture, well inside the main window.
    QCursor::setPos(h.view()->mapToGlobal(h.view()->rect().center()));
    frmFocusHistory* history = view.historyWindow();
    for (int box = 0; box < 3; ++box) {
        QVERIFY(h.shoot());
        // Each snapshot lands in the next box; it must hold the picture now on screen.
        view.zoomWindow()->UpdateZoom();
        const QImage now = view.zoomWindow()->view();
        QVERIFY(!history->picture(box).isNull());
        QCOMPARE(history->picture(box), now);
        if (box > 0) {
            QVERIFY(history->picture(box) != history->picture(box - 1));
        }
    }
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
    QVERIFY(QTest::qWaitFor([&h] { return !h.release().releasePending(); }, 10000));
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

void ReleaseControlTest::buttonsAreNotLeftDrawnPressed_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("key");
    // A box that takes the mouse: the button never sees the release.
    QTest::newRow("Release, RAW box") << "cmdQuickRelease" << true << false;
    QTest::newRow("Start Timer, RAW box") << "cmdRelease" << true << false;
    // A space that released: the focus moves on, so the key's release goes elsewhere.
    QTest::newRow("space on Thumnail") << "chkRel0" << false << true;
    QTest::newRow("space on Full Size") << "chkRel1" << false << true;
}

void ReleaseControlTest::buttonsAreNotLeftDrawnPressed() {
    QFETCH(QString, button);
    QFETCH(bool, raw);
    QFETCH(bool, key);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    if (raw) {
        h.chooseQuality(kEntryRaw);
    }
    auto* pressed = h.window->findChild<QAbstractButton*>(button);
    const bool checked = pressed->isChecked();
    if (key) {
        h.window->show();
        h.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        pressed->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
        QTest::keyPress(pressed, Qt::Key_Space);
        QCOMPARE(countOf(callNames(), "QXRelease"), 1);
        QCOMPARE(QApplication::focusWidget(), h.releaseButton());
    } else {
        QTest::mousePress(pressed, Qt::LeftButton);
        QCOMPARE(h.boxes.shown, (QList<Shown>{plainBox(kRawRefusal)}));
    }
    QVERIFY(!pressed->isDown());
    QCOMPARE(pressed->isChecked(), checked);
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
