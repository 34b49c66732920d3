/*
 * Runs focus brackets on a simulated lens and checks both where the shots were taken and what is
 * left on disk. The position arithmetic is tested by itself first; the other tests build a bracket
 * from a rig, a series and a new folder in a temporary directory, then compare its result with the
 * rig, the files and an observer's notes. Failures and pauses are set off by hooks that the rig
 * calls at a given shot. The pause test runs the bracket on a second thread, because the test
 * itself has to act while the run is held.
 */
#include "focus/focus_bracket.h"
#include "focus/focus_stack_folder.h"

#include "support/model_lens_rig.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace sharpline;
using sharpline::testing::ModelLens;
using sharpline::testing::ModelLensRig;

// The expected positions travel through a QTest data column, which needs a metatype for the
// vector.
Q_DECLARE_METATYPE(std::vector<int32_t>)

namespace {

// The folder's name is built from this time, so a fixed one lets the tests spell out the names
// they expect.
const QDateTime kWhen(QDate(2026, 12, 19), QTime(21, 5, 30), Qt::UTC);

// Records where the optics were at every shot.
struct OpticsAtShots : BracketObserver {
    // Keeps a reference, so the rig has to outlive the observer.
    explicit OpticsAtShots(const ModelLensRig& rig) : rig(rig) {}
    void shotTaken(int, int, int32_t, const std::vector<unsigned char>&,
                   const QString& f) override {
        // Notes the optics rather than the motor, since backlash can move one without the other.
        optics.push_back(rig.lens().opticalPosition());
        files.push_back(f);
    }
    // Called on the bracket's thread while the test polls the flag from its own, hence the atomic.
    void paused() override { pausedNow = true; }
    const ModelLensRig& rig;
    std::vector<double> optics;
    QStringList files;
    std::atomic<bool> pausedNow = false;
};

// Stops the whole program with qFatal on failure: QVERIFY holds a bare return and cannot be used
// in a function that returns a value.
FocusStackFolder newFolder(const QTemporaryDir& dir) {
    QString error;
    std::optional<FocusStackFolder> folder = FocusStackFolder::create(dir.path(), kWhen, &error);
    if (!folder) {
        qFatal("%s", qPrintable(error));
    }
    return *folder;
}

}  // namespace

class FocusBracketTest : public QObject {
    Q_OBJECT
  private slots:
    void positionsAreEvenlySpaced_data();
    void positionsAreEvenlySpaced();
    void everyShotIsKeptEvenlySpacedAfterBacklash();
    void foldersAndFilesAreNeverOverwritten();
    void lostCameraKeepsWhatWasTaken();
    void pauseThenAbortKeepsTheShotsTaken();
    void stepsTooSmallForTheLensAreRefused();
};

void FocusBracketTest::positionsAreEvenlySpaced_data() {
    QTest::addColumn<int>("nearEnd");
    QTest::addColumn<int>("farEnd");
    QTest::addColumn<int>("shots");
    QTest::addColumn<int>("step");
    QTest::addColumn<std::vector<int32_t>>("positions");
    QTest::newRow("four shots") << 100 << 400 << 4 << 0 << std::vector<int32_t>{100, 200, 300, 400};
    QTest::newRow("far end nearer")
        << 400 << 100 << 4 << 0 << std::vector<int32_t>{400, 300, 200, 100};
    // The exact positions are 0, 3.33, 6.67 and 10, and each is rounded on its own. Adding a
    // rounded step of 3 would give 0, 3, 6, 9 and miss the far end.
    QTest::newRow("uneven span") << 0 << 10 << 4 << 0 << std::vector<int32_t>{0, 3, 7, 10};
    // With a step given and no shot count, the series stops at the last position within the span:
    // 380 here, since 450 would pass 400.
    QTest::newRow("by step") << 100 << 400 << 0 << 70
                             << std::vector<int32_t>{100, 170, 240, 310, 380};
    // The step is given as a positive number; the order of the ends sets the direction.
    QTest::newRow("by step, backwards")
        << -20 << -230 << 0 << 100 << std::vector<int32_t>{-20, -120, -220};
    // The last three rows expect no positions at all: a single shot, a span of zero, and a step of
    // 80 that does not fit into a span of 50.
    QTest::newRow("one shot") << 100 << 400 << 1 << 0 << std::vector<int32_t>{};
    QTest::newRow("same ends") << 100 << 100 << 5 << 0 << std::vector<int32_t>{};
    QTest::newRow("step longer than the span") << 100 << 150 << 0 << 80 << std::vector<int32_t>{};
}

void FocusBracketTest::positionsAreEvenlySpaced() {
    QFETCH(int, nearEnd);
    QFETCH(int, farEnd);
    QFETCH(int, shots);
    QFETCH(int, step);
    QFETCH(std::vector<int32_t>, positions);
    QCOMPARE(bracketPositions({nearEnd, farEnd, shots, step}), positions);
}

void FocusBracketTest::everyShotIsKeptEvenlySpacedAfterBacklash() {
    QTemporaryDir dir;
    ModelLens lens;
    lens.lens.position = 600;  // the session counts from here; the series starts above it
    lens.lens.backlash = 17;
    ModelLensRig rig(lens, FigureKind::Contrast, 1);
    rig.drive(25);  // last moved away from the series' direction's side
    OpticsAtShots seen(rig);
    // Seven shots from 300 down to 120 leave six gaps of 30. The 25 passed before the series is
    // where the drive above left the lens.
    FocusBracket bracket(
        rig, {20, 1, 100000}, 25, {300, 120, 7, 0}, newFolder(dir),
        [](const std::vector<unsigned char>& p) { return double(p.size()); }, &seen);
    const BracketResult result = bracket.run();
    QCOMPARE(result.end, BracketResult::End::Complete);
    QCOMPARE(result.taken, 7);
    QCOMPARE(int(seen.optics.size()), 7);
    // Backlash of 17 not taken up before the first shot would shorten the first gap to about 13,
    // far outside the one step allowed here.
    for (std::size_t i = 1; i < seen.optics.size(); ++i) {
        QVERIFY2(std::abs(seen.optics[i - 1] - seen.optics[i] - 30) <= 1,
                 qPrintable(QString("shot %1 at %2").arg(i + 1).arg(seen.optics[i])));
    }
    const QDir folder(result.folder);
    QCOMPARE(folder.dirName(), QString("focus-stack-20261219-210530"));
    for (int shot = 1; shot <= 7; ++shot) {
        QImage picture;
        QVERIFY(picture.load(folder.filePath(FocusStackFolder::fileName(shot)), "JPEG"));
        QCOMPARE(picture.size(), QSize(96, 64));
    }
    QFile csv(folder.filePath("focus-stack.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // trimmed() drops the final line break, which would otherwise yield an empty ninth entry. The
    // eight lines are the heading and seven shots.
    const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QByteArray("shot,position,figure,file"));
    // The table holds session positions, 300 down to 120, not the lens's own count that began at
    // 600.
    QVERIFY(lines[1].startsWith("1,300,"));
    QVERIFY(lines[7].startsWith("7,120,"));
    QVERIFY(lines[7].endsWith(",shot-007.jpg"));
    QVERIFY(result.message.startsWith("Focus stack complete: 7 of 7 shots are in "));
}

void FocusBracketTest::foldersAndFilesAreNeverOverwritten() {
    QTemporaryDir dir;
    // The plain name is taken beforehand, so create() has to move on to the suffix -2.
    QVERIFY(QDir(dir.path()).mkdir("focus-stack-20261219-210530"));
    QString error;
    const std::optional<FocusStackFolder> second =
        FocusStackFolder::create(dir.path(), kWhen, &error);
    QVERIFY(second.has_value());
    QCOMPARE(QDir(second->path()).dirName(), QString("focus-stack-20261219-210530-2"));
    QVERIFY(second->writeShot(1, {1, 2, 3}, &error));
    // A second write of shot 1 must fail, name the file in its error and leave the first three
    // bytes as they were.
    QVERIFY(!second->writeShot(1, {4, 5}, &error));
    QVERIFY(error.contains("shot-001.jpg"));
    QFile kept(QDir(second->path()).filePath("shot-001.jpg"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("\x01\x02\x03", 3));
    // A missing parent folder is an error; create() does not make it.
    QVERIFY(!FocusStackFolder::create(dir.filePath("missing"), kWhen, &error));
    QVERIFY(error.contains("does not exist"));
}

void FocusBracketTest::lostCameraKeepsWhatWasTaken() {
    for (const bool inDrive : {false, true}) {
        QTemporaryDir dir;
        ModelLensRig rig(ModelLens{}, FigureKind::Contrast, 1);
        rig.onShoot = [&](int shot) {
            if (shot == 3) {
                (inDrive ? rig.failDrives : rig.failShots) = true;
            }
        };
        FocusBracket bracket(rig, {10, 1, 100000}, 0, {0, 100, 6, 0}, newFolder(dir), nullptr);
        const BracketResult result = bracket.run();
        QCOMPARE(result.end, BracketResult::End::Failed);
        // The hook fires during shot 3. With drives failing, that shot still succeeds and the next
        // move ends the run, so 3 are kept; with shots failing, shot 3 itself is lost and 2
        // remain.
        QCOMPARE(result.taken, inDrive ? 3 : 2);
        QVERIFY2(result.message.contains("Camera is no longer available") &&
                     result.message.contains(QString("%1 of 6 shots are in").arg(result.taken)),
                 qPrintable(result.message));
        QDir folder(result.folder);
        QCOMPARE(folder.entryList({"shot-*.jpg"}).size(), result.taken);
    }
}

void FocusBracketTest::pauseThenAbortKeepsTheShotsTaken() {
    QTemporaryDir dir;
    ModelLensRig rig(ModelLens{}, FigureKind::Contrast, 1);
    OpticsAtShots seen(rig);
    FocusBracket bracket(rig, {10, 1, 100000}, 0, {0, 200, 5, 0}, newFolder(dir), nullptr, &seen);
    rig.onShoot = [&](int shot) {
        if (shot == 2) {
            bracket.pause();
        }
    };
    // The hook is in place before the thread starts. The pause asked for during shot 2 takes
    // effect after that shot is kept.
    std::future<BracketResult> running =
        std::async(std::launch::async, [&] { return bracket.run(); });
    QTRY_VERIFY(seen.pausedNow);
    // The count is read after the paused flag is seen, when the run is no longer shooting.
    QCOMPARE(rig.shots, 2);
    bracket.abort();
    const BracketResult result = running.get();
    QCOMPARE(result.end, BracketResult::End::Aborted);
    QCOMPARE(result.taken, 2);
    QVERIFY(result.message.startsWith("Focus stack stopped. 2 of 5 shots are in "));
}

void FocusBracketTest::stepsTooSmallForTheLensAreRefused() {
    QTemporaryDir dir;
    ModelLensRig rig(ModelLens{}, FigureKind::Contrast, 1);
    // Six shots over 20 steps would lie 4 apart, too close for this lens, so the run has to end
    // before a first shot.
    FocusBracket bracket(rig, {0, 8, 100000}, 0, {0, 20, 6, 0}, newFolder(dir), nullptr);
    const BracketResult result = bracket.run();
    QCOMPARE(result.end, BracketResult::End::Failed);
    QCOMPARE(rig.shots, 0);
    QVERIFY(result.message.contains("smaller than the lens can move"));
}

QTEST_GUILESS_MAIN(FocusBracketTest)
#include "focus_bracket_test.moc"
