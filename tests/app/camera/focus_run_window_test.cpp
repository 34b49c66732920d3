// Find Focus and focus stacks from the Sharpline window with the simulated camera's focus motor:
// the lens ends sharp, Esc drives it back, a stack keeps every shot evenly spaced, and a camera
// lost mid-series keeps what was taken.
#include "camera/focus_run.h"
#include "camera/release_harness.h"
#include "focus/focus_stack_folder.h"
#include "view/focus_run_chart.h"
#include "view/focus_view.h"
#include "view/frmFocusTrend.h"
#include "view/frmLiveView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSpinBox>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// Works the window's own menu items, buttons and spin boxes against a simulated focus motor, then
// compares the run's closing sentence and record with the simulator's lens and the files on disk.
// RunHarness sets up the motor and the run's settings; a test then starts live view, sets marks if
// it needs them, starts the run and waits for its end. Positions come on two scales, the session's
// own count and the simulator's motor, and a test must not mix them. The tolerance below applies
// to the blur the simulator reports, not to the run's own estimate.
constexpr double kBlurTolerance = 0.5;  // pixels of the large picture

// The base is built first, so the window exists when this body changes its run settings, before
// any run starts. The run's backlash allowance of 40 is at least as large as the simulated play in
// each test here, which goes up to 40; a test with more play should raise it too.
struct RunHarness : ReleaseHarness {
    explicit RunHarness(int32_t start = 200, int32_t best = 620, int32_t backlash = 25) {
        qxsimSetFocusDrive(1, 5000, 0.05, 1);
        qxsimSetFocusMotor(start, best, 1000, 0.05, backlash);
        qxsimSetLiveViewRate(120);
        FocusRun& run = window->focusRun();
        run.settings.settle = std::chrono::milliseconds(10);
        run.settings.framesPerPoint = 2;
        run.settings.backlash = 40;
        window->liveView().reviewMs = 0;
    }
    FocusRun& run() const { return window->focusRun(); }
    // Gives false if the connection fails or no picture 1024 pixels wide arrives within ten
    // seconds. Waiting for the picture, not just for the menu action, means frames are already
    // flowing when a run begins.
    bool startLive() {
        if (!connectWithFolder()) {
            return false;
        }
        find<QAction>("mnuLiveView")->trigger();
        return QTest::qWaitFor([this] { return view()->picture().width() == 1024; }, 10000);
    }
    // Waits for the run under way to end and gives its closing sentence.
    QString ended(int timeoutMs = 60000) {
        // Call this right after starting a run, without turning the event loop in between: a run
        // that has already ended is not running any more and yields "(no end)". That text fails
        // the callers' sentence checks with a readable message.
        QSignalSpy end(&run(), &FocusRun::ended);
        if (!run().running() || !end.wait(timeoutMs)) {
            return QStringLiteral("(no end)");
        }
        return end.front().front().toString();
    }
    frmLiveView& liveWindow() {
        frmLiveView& shown = window->liveViewWindow();
        shown.show();
        return shown;
    }
    // Shows the live view window as a side effect, since a click needs it there. An unknown name
    // gives null, so the object names must match the form's.
    QPushButton* button(const char* name) { return liveWindow().findChild<QPushButton*>(name); }
    // The lens at `position` on the session's count, by the live view's own focus steps.
    void stepTo(int32_t position) { window->liveView().step(position - run().position()); }
    QStringList csvLines(const QString& folder) const {
        QFile csv(folder + QStringLiteral("/focus-stack.csv"));
        if (!csv.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

}  // namespace

class FocusRunWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void findFocusNeedsLiveView();
    void findFocusFromTheMenuEndsSharp_data();
    void findFocusFromTheMenuEndsSharp();
    void escapeAbortsAndDrivesBackToTheStart();
    void aFocusStackKeepsEveryShotEvenlySpaced();
    void aStackByStepPausesAndResumes();
    void aFailedShotEndsTheStackKeepingWhatWasTaken_data();
    void aFailedShotEndsTheStackKeepingWhatWasTaken();
    void settingsAreRemembered();
};

void FocusRunWindowTest::findFocusNeedsLiveView() {
    RunHarness harness;
    QVERIFY(harness.connectWithFolder());
    harness.find<QAction>("mnuFindFocus")->trigger();
    QVERIFY(!harness.run().running());
    // Asking again directly gives the reason as text; the menu attempt above started nothing, so
    // this is not a refusal because of a run under way.
    QCOMPARE(harness.run().findFocus(),
             QStringLiteral("The lens cannot be driven: the lens moves only in live view."));
}

void FocusRunWindowTest::findFocusFromTheMenuEndsSharp_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("best");
    QTest::addColumn<int>("backlash");
    // This row and the next need a net move of 470 in opposite directions, so the search must find
    // its way both up and down.
    QTest::newRow("far below the best") << 150 << 620 << 25;
    QTest::newRow("above the best, no play") << 880 << 410 << 0;
    // The lens is sharp already, but the play is at its largest here: the run still has to move
    // away to measure and come back without losing focus.
    QTest::newRow("at the best") << 500 << 500 << 40;
}

void FocusRunWindowTest::findFocusFromTheMenuEndsSharp() {
    QFETCH(int, start);
    QFETCH(int, best);
    QFETCH(int, backlash);
    RunHarness harness(start, best, backlash);
    QVERIFY(harness.startLive());
    harness.find<QAction>("mnuFindFocus")->trigger();
    QVERIFY(harness.run().running());
    const QString sentence = harness.ended();
    QVERIFY2(sentence.startsWith(QStringLiteral("Focused at")), qPrintable(sentence));
    // Sharpness is judged at the simulated optics. With play in the gears the optics can lag
    // behind the motor, so a correct count alone would not prove a sharp picture.
    QVERIFY2(qxsimBlurRadiusNow() <= kBlurTolerance,
             qPrintable(QStringLiteral("blur %1 px, optics at %2, best %3")
                            .arg(qxsimBlurRadiusNow())
                            .arg(qxsimFocusPosition())
                            .arg(best)));
    // Focus Trend shows the run: its points with their bars, the curve, the chosen position.
    frmFocusTrend* trend = harness.window->view().focus().trendWindow();
    QVERIFY(trend != nullptr && trend->runChart() != nullptr);
    const FocusRunRecord& record = harness.run().record();
    // The record is the run's own, held by reference, so it is read here before anything else
    // starts. Each measured point must have its error bar in the chart.
    QVERIFY(record.points.size() >= 5);
    QCOMPARE(trend->runChart()->errorBars(), int(record.points.size()));
    QVERIFY(record.chosen.has_value());
    // Both values are on the session's count. A 32-bit position fits a double exactly, so
    // comparing without a tolerance is sound.
    QCOMPARE(record.chosen->x(), double(harness.run().position()));
    QCOMPARE(trend->runChart()->findChild<QLabel*>(QStringLiteral("lblRunSummary"))->text(),
             sentence);
    QCOMPARE(harness.window->view().focus().trendWindow()->isVisible(), true);
}

void FocusRunWindowTest::escapeAbortsAndDrivesBackToTheStart() {
    RunHarness harness(300, 800, 25);
    QVERIFY(harness.startLive());
    // Taken before any move: the simulator's position serves to check the motor afterwards, the
    // session's count to check that the bookkeeping returns too.
    const int32_t start = qxsimFocusPosition();
    const int32_t counted = harness.run().position();
    harness.button("cmdFindFocus")->click();
    QVERIFY(harness.run().running());
    // With two points measured the lens has left its start, so the drive back has something to
    // undo.
    QTRY_VERIFY_WITH_TIMEOUT(harness.run().record().points.size() >= 2, 20000);
    // The spy's wait sees only signals that arrive while it waits, so this relies on the run
    // ending after the key press has returned, once the lens has been driven back.
    QSignalSpy end(&harness.run(), &FocusRun::ended);
    // The key goes to the main window although the run was started from the live view window, so
    // Esc must work from there.
    QTest::keyClick(harness.window.get(), Qt::Key_Escape);
    QVERIFY(end.wait(30000));
    QVERIFY2(end.front().front().toString().contains(QStringLiteral("back where it started")),
             qPrintable(end.front().front().toString()));
    // The motor is back where it was; the optics within the play of the gears, as the last move
    // back may take up the backlash the other way.
    QXFocusDriveInfo info{};
    // Asks the camera itself through the session, which keeps the SDK call off this thread.
    QCOMPARE(harness.session.call(&QxSdkLibrary::GetFocusDriveInfo, harness.connection().source(),
                                  &info),
             QX_OK);
    QCOMPARE(info.position, start);
    // The 25 is the play given to the harness above; change the two together.
    QVERIFY2(std::abs(qxsimFocusPosition() - start) <= 25,
             qPrintable(QString::number(qxsimFocusPosition())));
    QCOMPARE(harness.run().position(), counted);
    QVERIFY(harness.button("cmdFindFocus")->isEnabled());
}

void FocusRunWindowTest::aFocusStackKeepsEveryShotEvenlySpaced() {
    RunHarness harness(300, 500, 20);
    QVERIFY(harness.startLive());
    frmLiveView& live = harness.liveWindow();
    // A mark takes the lens position of the moment, so the near end must be marked before the lens
    // moves on.
    harness.button("cmdMarkNear")->click();
    const int32_t nearEnd = harness.run().position();
    harness.stepTo(nearEnd + 240);
    harness.button("cmdMarkFar")->click();
    QCOMPARE(harness.run().nearMark(), nearEnd);
    QCOMPARE(harness.run().farMark(), nearEnd + 240);
    live.findChild<QSpinBox*>(QStringLiteral("spnShots"))->setValue(5);
    // Set up before the start so that no fetch is missed.
    QSignalSpy fetched(&harness.release(), &ReleaseControl::pictureFetched);
    harness.button("cmdStackStart")->click();
    const QString sentence = harness.ended();
    QVERIFY2(sentence.startsWith(QStringLiteral("Focus stack complete")), qPrintable(sentence));
    // Each shot went through the release path: the main view showed it from focus.jpg.
    QCOMPARE(fetched.count(), 5);
    QVERIFY(QFile::exists(harness.picturePath()));

    // The folder is known only once a run has filled its record. It must be a new folder directly
    // inside the chosen one.
    const QString folder = harness.run().record().folder;
    QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("focus-stack-")));
    QCOMPARE(QFileInfo(folder).dir().absolutePath(), QDir(harness.folder.path()).absolutePath());
    // Shots are numbered from 1. Loading each picture proves that the file decodes, not merely
    // that it exists.
    for (int shot = 1; shot <= 5; ++shot) {
        QImage picture;
        QVERIFY2(picture.load(folder + QLatin1Char('/') + FocusStackFolder::fileName(shot)),
                 qPrintable(FocusStackFolder::fileName(shot)));
    }
    const QStringList lines = harness.csvLines(folder);
    QCOMPARE(lines.size(), 6);  // the header and one line per shot
    // Column 1, the second, holds the position. Five shots over 240 leave four gaps of 60, so shot
    // 3 must stand at nearEnd + 120.
    for (int shot = 1; shot <= 5; ++shot) {
        QCOMPARE(lines[shot].section(QLatin1Char(','), 1, 1).toInt(), nearEnd + (shot - 1) * 60);
    }
    QCOMPARE(live.findChild<QLabel*>(QStringLiteral("lblStack"))->text(), sentence);
}

void FocusRunWindowTest::aStackByStepPausesAndResumes() {
    RunHarness harness(300, 500, 20);
    QVERIFY(harness.startLive());
    frmLiveView& live = harness.liveWindow();
    // This time the far end is marked first and the near end 100 below it, so the marks must work
    // in either order.
    const int32_t farEnd = harness.run().position();
    harness.button("cmdMarkFar")->click();
    harness.stepTo(farEnd - 100);
    harness.button("cmdMarkNear")->click();
    // A step of 300 in a span of 100 fits only the first shot.
    live.findChild<QSpinBox*>(QStringLiteral("spnStackStep"))->setValue(300);
    // A step wider than the span leaves one shot: no series.
    harness.button("cmdStackStart")->click();
    QVERIFY(!harness.run().running());
    QVERIFY(live.findChild<QLabel*>(QStringLiteral("lblStack"))
                ->text()
                .contains(QStringLiteral("at least two shots")));
    // Now 100 / 25 gives four gaps and so five shots.
    live.findChild<QSpinBox*>(QStringLiteral("spnStackStep"))->setValue(25);

    QSignalSpy paused(&harness.run(), &FocusRun::pausedChanged);
    QPushButton* pause = harness.button("cmdStackPause");
    // Pauses from within the run's own change signal, as soon as one shot is taken. The signal can
    // come again while the count is still 1; the check of the button's text keeps a second click
    // from resuming the paused series at once.
    connect(&harness.run(), &FocusRun::changed, pause, [&harness, pause] {
        if (harness.run().record().taken == 1 && pause->text() == QStringLiteral("Pause") &&
            pause->isEnabled()) {
            pause->click();
        }
    });
    harness.button("cmdStackStart")->click();
    QVERIFY(harness.run().running());
    QVERIFY(paused.wait(20000));
    QCOMPARE(paused.back().front().toBool(), true);
    QCOMPARE(pause->text(), QStringLiteral("Resume"));
    const int taken = harness.run().record().taken;
    // A range, not exactly one, leaves room for a shot already under way when the pause came;
    // fewer than five means the resume still has work to do.
    QVERIFY(taken >= 1 && taken < 5);
    // Nothing more is taken while the series waits.
    QVERIFY(!QTest::qWaitFor([&] { return harness.run().record().taken != taken; }, 300));
    pause->click();
    const QString sentence = harness.ended();
    QVERIFY2(sentence.startsWith(QStringLiteral("Focus stack complete: 5 of 5")),
             qPrintable(sentence));
    const QStringList lines = harness.csvLines(harness.run().record().folder);
    QCOMPARE(lines.size(), 6);
    // The positions run on across the pause without a gap or a repeat: from farEnd - 100 in steps
    // of 25 up to farEnd itself.
    for (int shot = 1; shot <= 5; ++shot) {
        QCOMPARE(lines[shot].section(QLatin1Char(','), 1, 1).toInt(),
                 farEnd - 100 + (shot - 1) * 25);
    }
}

void FocusRunWindowTest::aFailedShotEndsTheStackKeepingWhatWasTaken_data() {
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("said");
    QTest::newRow("camera lost") << true << QStringLiteral("no longer available");
    QTest::newRow("release refused") << false << QStringLiteral("could not take the shot");
}

void FocusRunWindowTest::aFailedShotEndsTheStackKeepingWhatWasTaken() {
    QFETCH(bool, lost);
    QFETCH(QString, said);
    RunHarness harness(300, 500, 0);
    QVERIFY(harness.startLive());
    harness.button("cmdMarkNear")->click();
    harness.stepTo(harness.run().position() + 400);
    harness.button("cmdMarkFar")->click();
    harness.liveWindow().findChild<QSpinBox*>(QStringLiteral("spnShots"))->setValue(8);
    if (lost) {
        // The camera goes away during the series, from inside the change signal that reports the
        // second shot.
        connect(&harness.run(), &FocusRun::changed, &harness.run(), [&harness] {
            if (harness.run().record().taken == 2) {
                qxsimLoseCamera(0);
            }
        });
    } else {
        qxsimFailFunction("QXRelease", QX_ERR_BUSY, 2, 1);  // the third release
    }
    harness.button("cmdStackStart")->click();
    const QString sentence = harness.ended();
    QVERIFY2(sentence.contains(said), qPrintable(sentence));
    const QString folder = harness.run().record().folder;
    // Counts the pictures on disk by name, so the list file in the same folder is not included.
    const int kept = int(QDir(folder).entryList({QStringLiteral("shot-*.jpg")}).size());
    // When the camera is lost, the exact number may depend on what was under way, so only the
    // bounds are checked: the two reported shots must be there and the series must not be
    // complete.
    QVERIFY2(kept >= 2 && kept < 8, qPrintable(QString::number(kept)));
    if (!lost) {
        // The refusal hits the third release, so exactly the two shots before it remain.
        QCOMPARE(kept, 2);
    }
    // Said once, in the sentence, with what was kept and where.
    QVERIFY(sentence.contains(QStringLiteral("%1 of 8").arg(kept)));
    QVERIFY(sentence.contains(folder));
    // The list holds its header and one line per kept picture, with none for the failed shot: two
    // kept give three lines.
    QCOMPARE(harness.csvLines(folder).size(), kept + 1);
}

void FocusRunWindowTest::settingsAreRemembered() {
    // Clears stored values first, so that the load below must fall back to the defaults. The
    // removal at the end is not enough for this, because a failing comparison leaves the method
    // before reaching it.
    QSettings().remove(QStringLiteral("FindFocus"));
    QCOMPARE(loadFindFocusSettings().step, FindFocusSettings{}.step);
    FindFocusSettings changed;
    // The five values all differ from each other, so two settings stored under each other's key
    // would show up.
    changed.step = 35;
    changed.points = 9;
    changed.framesPerPoint = 5;
    changed.settle = std::chrono::milliseconds(250);
    changed.backlash = 12;
    saveFindFocusSettings(changed);
    const FindFocusSettings loaded = loadFindFocusSettings();
    QCOMPARE(loaded.step, 35);
    QCOMPARE(loaded.points, 9);
    QCOMPARE(loaded.framesPerPoint, 5);
    QCOMPARE(loaded.settle.count(), 250);
    QCOMPARE(loaded.backlash, 12);
    QSettings().remove(QStringLiteral("FindFocus"));
}

QTEST_MAIN(FocusRunWindowTest)
#include "focus_run_window_test.moc"
