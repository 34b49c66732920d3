// The space bar, the buttons and the save-folder dialog of the main window against the
// simulated camera.
#include "camera/camera_settings.h"
#include "camera/release_control.h"
#include "release_harness.h"
#include "view/focus_view.h"
#include "view/frmFocusHistory.h"
#include "view/frmFocusTrend.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

// Drives the main window with simulated keys and clicks and judges the result mostly by how many
// QXRelease calls reach the simulated camera's log. Each test builds its own ReleaseHarness, so no
// window or connection carries over to the next test or data row. Tests that put the focus in a
// control of the main window first show and activate that window. Counts are running totals, so a
// second release in the same test is expected as 2 unless the log was cleared in between.
class ReleaseKeysTest : public QObject {
    Q_OBJECT
  private slots:
    void spaceReleasesOnlyWhileReleaseIsEnabled_data();
    void spaceReleasesOnlyWhileReleaseIsEnabled();
    void spaceInAFocusedControlReleasesOnce();
    void spaceTypesOnlyWhileTheUserTypesInAField();
    void spaceAfterChoosingInAListReleases_data();
    void spaceAfterChoosingInAListReleases();
    void spaceInTheTrendWindowReleases();
    void spacePassedUpThroughParentsReleasesOnce();
    void buttonsAreNotLeftDrawnPressed_data();
    void buttonsAreNotLeftDrawnPressed();
    void quickReleaseFromTheZoomWindowReleases();
    void browseChoosesTheSaveFolder_data();
    void browseChoosesTheSaveFolder();
};

void ReleaseKeysTest::spaceReleasesOnlyWhileReleaseIsEnabled_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("releases");
    QTest::newRow("connected") << "connected" << 1;
    QTest::newRow("disconnected") << "disconnected" << 0;
    QTest::newRow("interval shooting") << "interval" << 1;  // only the timer's own first shot
}

void ReleaseKeysTest::spaceReleasesOnlyWhileReleaseIsEnabled() {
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
        // The press alone, without its release, starts the timer, and the timer's first shot is
        // the one release this row expects.
        QTest::mousePress(h.timerButton(), Qt::LeftButton);
    }
    // Connected, the space makes the count 1 and the A adds nothing. In the interval row the
    // timer's shot has already made it 1, so a space that released as well would show as 2.
    QTest::keyClick(h.window.get(), Qt::Key_Space);
    QTest::keyClick(h.window.get(), Qt::Key_A);
    QCOMPARE(countOf(callNames(), "QXRelease"), releases);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseKeysTest::spaceInAFocusedControlReleasesOnce() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.showActivated());
    // The path got the focus without a click (a box closing): the space releases, the path
    // keeps its text.
    auto* path = h.find<QLineEdit>("txtSavePath");
    const QString folder = path->text();
    path->setFocus(Qt::ActiveWindowFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), path);
    QTest::keyClick(path, Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    QCOMPARE(path->text(), folder);
    QCOMPARE(QApplication::focusWidget(), h.releaseButton());
    // A space on the focused "Release" button itself is one release, not two.
    QVERIFY(QTest::qWaitFor([&h] { return !h.release().releasePending(); }, 10000));
    // The total goes from 1 to 2. If the button's own reaction to a space and the window's
    // handling of the key both released, it would be 3.
    QTest::keyClick(h.releaseButton(), Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 2);
}

void ReleaseKeysTest::spaceTypesOnlyWhileTheUserTypesInAField() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.showActivated());
    auto* path = h.find<QLineEdit>("txtSavePath");
    QCOMPARE(path->focusPolicy(), Qt::ClickFocus);
    QTest::mouseClick(path, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), path);
    // The click may leave the cursor inside the text. Moving it to the end without selecting puts
    // the space last, where the next check looks for it.
    path->end(false);
    QTest::keyClick(path, Qt::Key_Space);
    QVERIFY(path->text().endsWith(QLatin1Char(' ')));
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    // The focus sink under the release frame is no field the user types in.
    auto* sink = h.find<QLineEdit>("txtfocuscap");
    sink->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), sink);
    QTest::keyClick(sink, Qt::Key_Space);
    QCOMPARE(sink->text(), QStringLiteral("Text2"));
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
}

void ReleaseKeysTest::spaceAfterChoosingInAListReleases_data() {
    QTest::addColumn<QString>("list");
    QTest::newRow("Quality/Size") << "lbQualitySize";
    QTest::newRow("Tv") << "lbShutterSpeed";
}

void ReleaseKeysTest::spaceAfterChoosingInAListReleases() {
    QFETCH(QString, list);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.showActivated());
    auto* chosen = h.window->findChild<QComboBox*>(list);
    // Focus gained by the mouse must not count as typing here: a list has it after the user picked
    // an entry, and the next space still has to release.
    chosen->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), chosen);
    QTest::keyClick(chosen, Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    // A QComboBox normally opens its list on a space, so a hidden view shows that the key did not
    // get that far.
    QVERIFY(!chosen->view()->isVisible());
}

void ReleaseKeysTest::spaceInTheTrendWindowReleases() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->show();
    h.window->view().focus().showFocusTrend();
    frmFocusTrend* trend = h.window->view().focus().trendWindow();
    trend->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(trend));
    auto* clear = trend->findChild<QPushButton*>(QStringLiteral("cmdClear"));
    // The spy tells the mouse click from the space: the click gives one signal, and the count must
    // still be 1 after the space, or the key would have cleared the trend too.
    QSignalSpy cleared(clear, &QPushButton::clicked);
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(cleared.size(), 1);
    QWidget* focus = QApplication::focusWidget();
    // The click may leave no control with the focus; then the key goes to the window itself.
    QTest::keyClick(focus != nullptr ? focus : trend, Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    QCOMPARE(cleared.size(), 1);
}

void ReleaseKeysTest::spacePassedUpThroughParentsReleasesOnce() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // Nothing has the focus, so the window is where a typed key starts; a frame ignores the
    // key and hands it on to its parents.
    QVERIFY(QApplication::focusWidget() == nullptr);
    // The key sent to the frame did not start where typed keys start, so it counts 0 even when it
    // climbs to the window. The same key sent to the window counts 1. Without that distinction one
    // typed space could release again at each parent it passes.
    QTest::keyClick(h.find<QWidget>("Frame1"), Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QTest::keyClick(h.window.get(), Qt::Key_Space);
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
}

void ReleaseKeysTest::buttonsAreNotLeftDrawnPressed_data() {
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

void ReleaseKeysTest::buttonsAreNotLeftDrawnPressed() {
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
        QVERIFY(h.showActivated());
        pressed->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
        // Using keyPress and not keyClick leaves out the key's release, the event on which a Qt
        // button normally lifts itself and clicks.
        QTest::keyPress(pressed, Qt::Key_Space);
        QCOMPARE(countOf(callNames(), "QXRelease"), 1);
        QCOMPARE(QApplication::focusWidget(), h.releaseButton());
    } else {
        QTest::mousePress(pressed, Qt::LeftButton);
        QCOMPARE(h.boxes.shown, (QList<Shown>{plainBox(kRawRefusal)}));
    }
    // Neither branch has sent this button a release event, so it is up only if the handling of the
    // press lifted it. The checked state must not have changed either.
    QVERIFY(!pressed->isDown());
    QCOMPARE(pressed->isChecked(), checked);
}

void ReleaseKeysTest::quickReleaseFromTheZoomWindowReleases() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->view().QuickRelease();
    QCOMPARE(countOf(callNames(), "QXRelease"), 1);
    h.connectButton()->click();  // disconnect: "Release" is disabled
    // Drops the first release from the log; otherwise the count below would still be 1.
    qxsimClearCallLog();
    h.window->view().QuickRelease();
    QCOMPARE(countOf(callNames(), "QXRelease"), 0);
    QVERIFY(h.boxes.shown.isEmpty());
}

void ReleaseKeysTest::browseChoosesTheSaveFolder_data() {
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

void ReleaseKeysTest::browseChoosesTheSaveFolder() {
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
    // A chosen folder ends in one separator: "/media/card" becomes "/media/card/", while "/" stays
    // as it is and does not become "//". A cancelled dialog or an empty answer leaves the text
    // that was set above.
    QCOMPARE(text->text(), path);
}

QTEST_MAIN(ReleaseKeysTest)
#include "release_keys_test.moc"
