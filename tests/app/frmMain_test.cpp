// The main window against the simulated camera: start-up, camera selection, connecting and
// disconnecting, failure boxes, camera loss and shut-down.
#include "sharpline_harness.h"
#include "view/main_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

// Qt Test runs the private slots in turn. A slot ending in _data fills a table for the test of the
// same name, which then runs once per row. The tests build their own Harness, and those that
// compare a whole call log rely on that log being empty when the Harness has just been made.
class FrmMainTest : public QObject {
    Q_OBJECT
  private slots:
    void startUpShowsTheVersionAndADisconnectedWindow();
    void noTwoActionsShareAKey();
    void cameraControlsSitAtTheirDesignPlaces_data();
    void cameraControlsSitAtTheirDesignPlaces();
    void startUpFailureShowsBoxesAndEnds_data();
    void startUpFailureShowsBoxesAndEnds();
    void missingLibraryEndsTheProgramWithoutCrashing();

    void selectionDialogWithoutCamerasShowsNone_data();
    void selectionDialogWithoutCamerasShowsNone();
    void selectionDialogListsEveryCameraAndOpensTheChosenOne();
    void selectionDialogShowsLongNamesWhole();
    void selectionDialogSkipsEntriesThatFailToEnumerate();
    void cameraOfAnotherTypeEndsTheConnectQuietly();
    void cancelEndsTheConnectQuietly();
    void enumerationFailureShowsTheStatusAndClosesTheDialog_data();
    void enumerationFailureShowsTheStatusAndClosesTheDialog();

    void connectMakesTheExactCallsAndSetsTheCamera();
    void disconnectMakesTheExactCallsAndResetsTheWindow();
    void volumeWalkStopsAtTheFirstUsableVolume_data();
    void volumeWalkStopsAtTheFirstUsableVolume();

    void connectFailureShowsItsBoxesAndStaysDisconnected_data();
    void connectFailureShowsItsBoxesAndStaysDisconnected();
    void disconnectFailureShowsTheCommunicationBox_data();
    void disconnectFailureShowsTheCommunicationBox();
    void releaseKindFailureShowsTheStatus();

    void lostCameraDisconnectsThenTellsTheUser();
    void lostCameraStopsIntervalShooting();
    void otherDeviceEventsAreIgnored();
    void stateChangedEventRefreshesTheInformation();

    void shutDownDisconnectsThenFinishes();
    void exitMenuUnloadsTheWindow();
    void finishFailureShowsTheCommunicationBox();
};

// Pins the state that the connect and disconnect tests start from or return to: button captions,
// disabled release controls and default values.
void FrmMainTest::startUpShowsTheVersionAndADisconnectedWindow() {
    Harness h;
    QVERIFY(h.window->startUp());
    QCOMPARE(h.window->windowTitle(), QStringLiteral("Kelvo Sharpline v%1.%2.%3")
                                          .arg(SHARPLINE_VERSION_MAJOR)
                                          .arg(SHARPLINE_VERSION_MINOR)
                                          .arg(SHARPLINE_VERSION_PATCH));
    // Compares the whole log, so start-up may make this one SDK call and no other; in particular
    // it must not look for cameras before the user asks to connect.
    QCOMPARE(callLog(), QStringList{"QXStartSDK(40,6,0)"});
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Connect"));
    QCOMPARE(h.connectButton()->toolTip(), QStringLiteral("Connect to your Camera"));
    QVERIFY(!h.find<QPushButton>("cmdQuickRelease")->isEnabled());
    QVERIFY(!h.find<QPushButton>("cmdRelease")->isEnabled());
    QVERIFY(!h.find<QCheckBox>("chkRel0")->isEnabled());
    QVERIFY(!h.find<QCheckBox>("chkRel1")->isEnabled());
    QVERIFY(h.find<QCheckBox>("chkRel1")->isChecked());
    QVERIFY(!h.find<QCheckBox>("chkRel0")->isChecked());
    QCOMPARE(h.find<QSlider>("Slider1")->value(), 8);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("8"));
    QVERIFY(h.find<QLineEdit>("txtSavePath")->text().endsWith(QLatin1Char('/')));
    QCOMPARE(h.find<QPlainTextEdit>("txtInformation")->toPlainText(), QString());
    QCOMPARE(h.window->view().zoomFactor(), 5);
    QVERIFY(!h.connection().connected());
    QVERIFY(!h.release().timerRunning());
    QVERIFY(!h.release().releasePending());
}

// Two actions on one key trigger neither: Qt calls the key ambiguous.
void FrmMainTest::noTwoActionsShareAKey() {
    Harness h;
    QVERIFY(h.window->startUp());
    QMap<QString, QString> owner;
    // Records who holds a key under its text form, so equal sequences meet in the map however they
    // were created. On a clash the check fails and returns from the lambda only: the first owner
    // stays recorded, and the loops go on to report further clashes.
    const auto claim = [&owner](const QKeySequence& key, const QString& does) {
        const QString name = key.toString();
        QVERIFY2(!owner.contains(name),
                 qPrintable(QStringLiteral("%1: %2 and %3").arg(name, owner.value(name), does)));
        owner.insert(name, does);
    };
    // An action may have several shortcuts, and an alternative key can clash just as well as the
    // main one, so the whole list is claimed. An action without shortcuts adds nothing.
    for (const QAction* action : h.window->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            claim(key, action->text());
        }
    }
    // The shortcuts that no menu shows (positions, page keys) share none either.
    for (const QShortcut* shortcut : h.window->findChildren<QShortcut*>()) {
        claim(shortcut->key(), shortcut->whatsThis());
    }
    // Keeps the test from passing on an empty search: if the actions were no longer children of
    // the window, the loops would find nothing and no clash could show up.
    QVERIFY(owner.size() >= 8);
}

// Positions are written in twips, fifteen to a pixel. The quality list's 240, 960, 1815, 315 thus
// becomes 16, 64, 121, 21. The numbers here divide by 15 without a remainder, so a new row should
// do the same or the integer division will cut it off.
void FrmMainTest::cameraControlsSitAtTheirDesignPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("frame") << "Frame3" << QRect(5160, 0, 5775, 1935) << "Camera Information"
                           << "";
    QTest::newRow("connect") << "cmdCamera" << QRect(240, 360, 1335, 300) << "Connect"
                             << "Connect to your Camera";
    QTest::newRow("information") << "txtInformation" << QRect(2400, 240, 3135, 1575) << ""
                                 << "";
    QTest::newRow("quality label") << "Label4" << QRect(120, 720, 1215, 255) << "Quality/Size:"
                                   << "";
    QTest::newRow("quality list") << "lbQualitySize" << QRect(240, 960, 1815, 315) << ""
                                  << "Set Image Quality & Size";
    QTest::newRow("shutter label") << "Label1" << QRect(120, 1305, 375, 255) << "Tv:"
                                   << "";
    QTest::newRow("shutter list") << "lbShutterSpeed" << QRect(240, 1500, 1935, 315) << ""
                                  << "Set Camera Shutter Speed";
}

void FrmMainTest::cameraControlsSitAtTheirDesignPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    Harness h;
    QVERIFY(h.window->startUp());
    auto* widget = h.window->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    // Labels are left out of the exact comparison because they may be larger than designed; they
    // get their own check below. For the other widgets the geometry is relative to the parent, so
    // moving a control into another container changes what is compared here.
    if (qobject_cast<QLabel*>(widget) == nullptr) {
        QCOMPARE(widget->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    }
    QCOMPARE(widget->toolTip(), tip);
    // The casts pick the check that suits the widget. The information box matches none of them, so
    // its place and tooltip are tested but its text is not, and the empty text given for the two
    // lists is not compared either.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(button->text(), text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
        // A label may only grow, to show its text in the font actually used.
        QVERIFY(label->geometry().contains(QRect(twips.topLeft() / 15, twips.size() / 15)));
        // Alignment is a set of flags, so one bit is tested; the label may carry a vertical
        // alignment as well.
        QVERIFY(label->alignment() & Qt::AlignRight);
        QVERIFY(label->font().bold());
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        QCOMPARE(frame->title(), text);
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        QVERIFY(!list->isEditable());
        QCOMPARE(list->currentIndex(), -1);  // nothing selected before connecting
    }
}

// The boxes show a status as upper-case hexadecimal without leading zeros: 0x00020009 reads 20009.
// A negative status appears as its 32-bit two's complement pattern, so -2 reads FFFFFFFE.
void FrmMainTest::startUpFailureShowsBoxesAndEnds_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("hex");
    QTest::newRow("plain status") << 0x2A << "2A";
    QTest::newRow("kind with a class") << 0x00020009 << "20009";
    QTest::newRow("negative status") << -2 << "FFFFFFFE";
}

// A refused start must give two boxes in this order, the status first and then the general API
// error, and startUp must return false so that the caller can end the program.
void FrmMainTest::startUpFailureShowsBoxesAndEnds() {
    QFETCH(int, status);
    QFETCH(QString, hex);
    Harness h;
    qxsimFailFunction("QXStartSDK", status, 0, -1);
    QVERIFY(!h.window->startUp());
    QCOMPARE(h.boxes.shown,
             (QList<Shown>{criticalError(communicationError(hex)), criticalError("API Error")}));
    // The window unloaded: the SDK is finished and a later close does nothing more.
    QCOMPARE(callNames(), (QStringList{"QXStartSDK", "QXFinishSDK"}));
    // Closing a window that has already unloaded must not finish the SDK twice, so the log has to
    // stay at two calls.
    h.window->close();
    QCOMPARE(callNames().size(), 2);
}

// The Harness is given a library name that cannot be loaded, so the failure happens before any SDK
// function can be called. The places searched differ between machines; the test therefore takes
// the text from the first box, checks its parts, and then reuses it whole to compare the list of
// boxes.
void FrmMainTest::missingLibraryEndsTheProgramWithoutCrashing() {
    Harness h("libQXSDK-not-installed.so");
    QVERIFY(!h.window->startUp());
    QVERIFY(!h.boxes.shown.isEmpty());
    // The box names the library and every place it was looked for.
    const QString text = h.boxes.shown.first().text;
    QVERIFY2(text.contains(QStringLiteral("\"libQXSDK-not-installed.so\"")), qPrintable(text));
    // Without a minimum number of places, the loop below would pass when none had been recorded.
    QVERIFY(h.session.placesLooked().size() >= 2);
    for (const std::string& place : h.session.placesLooked()) {
        QVERIFY2(text.contains(QString::fromStdString(place)), qPrintable(text));
    }
    // The error number has to close the message, after the list of places.
    QVERIFY(text.endsWith(QStringLiteral(" ErrorCode = 0x7E")));
    const Shown missing = criticalError(text);
    // The missing-library box comes up on both sides of the API error box, with exactly the same
    // text each time.
    QCOMPARE(h.boxes.shown, (QList<Shown>{missing, criticalError("API Error"), missing}));
    QVERIFY(h.session.libraryMissing());
}

// Both ways of leaving the dialog are tried, since pressing OK with nothing to select must do no
// more than Cancel does.
void FrmMainTest::selectionDialogWithoutCamerasShowsNone_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void FrmMainTest::selectionDialogWithoutCamerasShowsNone() {
    QFETCH(bool, ok);
    Harness h;
    // With a count of zero the name and type arrays are not needed, so null is passed for both.
    qxsimSetCameras(0, nullptr, nullptr);
    QVERIFY(h.window->startUp());
    h.dialog.ok = ok;
    // The list is empty, so there is no entry whose position could be chosen.
    h.dialog.choose = -1;
    h.connectButton()->click();
    QCOMPARE(h.dialog.runs, 1);
    QVERIFY(h.dialog.names.isEmpty());
    QCOMPARE(h.dialog.editText, QStringLiteral("(None)"));
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(!h.connection().connected());
    // The list is complete: no QXEnumDeviceNext, because the count was zero, and no QXOpenSource
    // after the dialog. The enumeration is still released.
    QCOMPARE(callNames(), (QStringList{"QXStartSDK", "QXEnumDeviceReset", "QXGetDeviceCount",
                                       "QXEnumDeviceRelease"}));
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Connect"));
}

// Follows one choice from the list to the opened camera. Positions in the list count from 0 but
// the stored record numbers from 1, so choosing position 1 means record 2, "Body Two".
void FrmMainTest::selectionDialogListsEveryCameraAndOpensTheChosenOne() {
    Harness h;
    const uint32_t types[] = {2, 2, 2};
    const char* names[] = {"Body One", "Body Two", "Body Three"};
    qxsimSetCameras(3, types, names);
    QVERIFY(h.window->startUp());
    h.dialog.choose = 1;
    h.connectButton()->click();
    QCOMPARE(h.dialog.names, (QStringList{"Body One", "Body Two", "Body Three"}));
    QCOMPARE(h.dialog.indices, (QList<uint>{1, 2, 3}));
    QCOMPARE(h.dialog.editText, QStringLiteral("Body One"));  // the first entry starts selected
    QCOMPARE(h.dialog.title, QStringLiteral("Communication Settings"));
    // The design height; wide enough for the whole title beside the title bar's buttons.
    QCOMPARE(h.dialog.size.height(), 1155 / 15);
    QVERIFY(h.dialog.size.width() >= 3765 / 15);
    // The title's width depends on the font in use, so it is measured here rather than written
    // down as a number. The design width of 3765 / 15 = 251 pixels remains the lower limit.
    QVERIFY(h.dialog.size.width() >=
            QFontMetrics(QApplication::font()).horizontalAdvance(h.dialog.title) + 160);
    QVERIFY(h.dialog.modal);
    QVERIFY(callLog().contains(QStringLiteral("QXOpenSource(\"Body Two\")")));
    QVERIFY(h.connection().connected());
    // Wrapping the name in a QByteArray compares the characters up to the terminating zero, not
    // the address of the buffer.
    QCOMPARE(QByteArray(h.connection().selectedDevice().name), QByteArray("Body Two"));
}

// A libgphoto2 camera is listed as its model with its port: the whole of it must show, model
// first, where the design's list had room for a short name only.
void FrmMainTest::selectionDialogShowsLongNamesWhole() {
    Harness h;
    const uint32_t types[] = {2, 2};
    const char* names[] = {"Body One", "Kelvo PTP/IP Test Camera (ptpip:127.0.0.1:15740:15740)"};
    qxsimSetCameras(2, types, names);
    QVERIFY(h.window->startUp());
    // Only the layout of the dialog matters here, so it is cancelled and no camera is opened.
    h.dialog.ok = false;
    h.connectButton()->click();
    QCOMPARE(h.dialog.names.size(), 2);
    for (int i = 0; i < h.dialog.names.size(); ++i) {
        // The text's width must fit the room the list has for it; the message gives both numbers
        // when a font makes a name too wide.
        QVERIFY2(h.dialog.nameWidths[i] <= h.dialog.nameRoom,
                 qPrintable(QStringLiteral("%1: %2 px of %3")
                                .arg(h.dialog.names[i])
                                .arg(h.dialog.nameWidths[i])
                                .arg(h.dialog.nameRoom)));
    }
    // With the cursor at the start, the beginning of the name is what shows, even if the rest does
    // not fit.
    QCOMPARE(h.dialog.cursorAt, 0);
    QCOMPARE(h.dialog.size.height(), 1155 / 15);
}

void FrmMainTest::selectionDialogSkipsEntriesThatFailToEnumerate() {
    Harness h;
    const uint32_t types[] = {2, 2};
    const char* names[] = {"Body One", "Body Two"};
    qxsimSetCameras(2, types, names);
    QVERIFY(h.window->startUp());
    // Set after start-up and for one call only, so the first record fails and the second is read
    // normally.
    qxsimFailFunction("QXEnumDeviceNext", 0x55, 0, 1);
    // Position 0 is the first entry shown, which here belongs to record 2. Connecting succeeds
    // only if the dialog goes by the stored record number and not by the position.
    h.dialog.choose = 0;
    h.connectButton()->click();
    // The failed first record is skipped; the entry shown still carries its record's number.
    QCOMPARE(h.dialog.indices, (QList<uint>{2}));
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(h.connection().connected());
}

// The device is listed like any other, but its type is 5 where the cameras opened in these tests
// have type 2. The attempt stops after the dialog without a box and without opening the source.
void FrmMainTest::cameraOfAnotherTypeEndsTheConnectQuietly() {
    Harness h;
    const uint32_t types[] = {5};
    const char* names[] = {"Card Reader"};
    qxsimSetCameras(1, types, names);
    QVERIFY(h.window->startUp());
    h.connectButton()->click();
    QCOMPARE(h.dialog.names, QStringList{"Card Reader"});
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(!h.connection().connected());
    QVERIFY(!callNames().contains(QStringLiteral("QXOpenSource")));
}

void FrmMainTest::cancelEndsTheConnectQuietly() {
    Harness h;
    QVERIFY(h.window->startUp());
    h.dialog.ok = false;
    h.connectButton()->click();
    QCOMPARE(h.dialog.runs, 1);
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(!h.connection().connected());
    // Cancelling must not leave the highlighted entry behind as the selected device; a type of 0
    // means that none is set.
    QCOMPARE(h.connection().selectedDevice().deviceType, 0u);
    QVERIFY(!callNames().contains(QStringLiteral("QXOpenSource")));
}

// Each row names the call that fails and the complete list of calls expected. A failed reset has
// nothing to release, so it stands alone, while a failed count comes after a successful reset and
// is followed by the release. In the last row QXEnumDeviceRelease appears once.
void FrmMainTest::enumerationFailureShowsTheStatusAndClosesTheDialog_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("reset") << "QXEnumDeviceReset" << QStringList{"QXEnumDeviceReset"};
    QTest::newRow("count") << "QXGetDeviceCount"
                           << QStringList{"QXEnumDeviceReset", "QXGetDeviceCount",
                                          "QXEnumDeviceRelease"};
    // A failed release is released once more on the way out.
    QTest::newRow("release") << "QXEnumDeviceRelease"
                             << QStringList{"QXEnumDeviceReset", "QXGetDeviceCount",
                                            "QXEnumDeviceNext", "QXEnumDeviceRelease"};
}

void FrmMainTest::enumerationFailureShowsTheStatusAndClosesTheDialog() {
    QFETCH(QString, function);
    QFETCH(QStringList, calls);
    Harness h;
    QVERIFY(h.window->startUp());
    // Drops QXStartSDK from the log, so the expected lists can begin with the enumeration.
    qxsimClearCallLog();
    qxsimFailFunction(function.toLatin1().constData(), 0xC0DE, 0, 1);
    h.connectButton()->click();
    // The cameras are read before the dialog is run, so a failure here means the user sees the
    // error box and no dialog.
    QCOMPARE(h.dialog.runs, 0);
    QCOMPARE(h.boxes.shown, QList<Shown>{criticalError(statusMessage(
                                QStringLiteral("The cameras could not be listed."), 0xC0DE))});
    QCOMPARE(callNames(), calls);
    QVERIFY(!h.connection().connected());
}

// Fixes the whole connecting sequence of 28 calls: enumerate, open and register for events, lock
// the camera's controls, walk the volumes, enter release control, read the information and unlock.
// Then the picture kind, the image format and the shutter speed are set, and the information is
// read again after each of the last two. An added or reordered call moves the positions used
// below.
void FrmMainTest::connectMakesTheExactCallsAndSetsTheCamera() {
    Harness h;
    QVERIFY(h.window->startUp());
    qxsimClearCallLog();
    h.connectButton()->click();
    // The handle is given out when the source is opened, so it can be read only after the click
    // and is then put into the expected texts.
    const QString s = QString::number(h.connection().source());
    const QStringList info{"QXGetImageFormatAttribute(" + s + ")", "QXGetShootingMode(" + s + ")",
                           "QXGetTvValue(" + s + ")", "QXGetNumAvailableShot(" + s + ")"};
    const QStringList log = callLog();
    const QStringList names = callNames();
    const QStringList expectedNames = QStringList{"QXEnumDeviceReset",
                                                  "QXGetDeviceCount",
                                                  "QXEnumDeviceNext",
                                                  "QXEnumDeviceRelease",
                                                  "QXOpenSource",
                                                  "QXRegisterEventCallbackFunction",
                                                  "QXLockUI",
                                                  "QXEnumVolumeReset",
                                                  "QXEnumVolumeNext",
                                                  "QXGetVolumeInfo",
                                                  "QXEnumVolumeRelease",
                                                  "QXEnterReleaseControl",
                                                  "QXGetImageFormatAttribute",
                                                  "QXGetShootingMode",
                                                  "QXGetTvValue",
                                                  "QXGetNumAvailableShot",
                                                  "QXUnlockUI",
                                                  "QXSelectReleaseDataKind",
                                                  "QXSetImageFormatAttribute",
                                                  "QXGetImageFormatAttribute",
                                                  "QXGetShootingMode",
                                                  "QXGetTvValue",
                                                  "QXGetNumAvailableShot",
                                                  "QXSetTvValue",
                                                  "QXGetImageFormatAttribute",
                                                  "QXGetShootingMode",
                                                  "QXGetTvValue",
                                                  "QXGetNumAvailableShot"};
    QCOMPARE(names, expectedNames);
    // The positions follow from the list of names above: 4 is the open, 11 entering release
    // control, 17 to 18 the first settings and 23 the shutter speed. Arguments are compared here
    // because the names alone would not show a wrong handle or value.
    QCOMPARE(log[4], QStringLiteral("QXOpenSource(\"Kelvo Simulated DSLR\")"));
    QCOMPARE(log[5], "QXRegisterEventCallbackFunction(" + s + ",cb,100)");
    QCOMPARE(log[11], "QXEnterReleaseControl(" + s + ",cb,0)");
    QCOMPARE(log[17], "QXSelectReleaseDataKind(" + s + ",2)");
    QCOMPARE(log[18], "QXSetImageFormatAttribute(" + s + ",2,2)");
    QCOMPARE(log[23], "QXSetTvValue(" + s + ",44)");
    // Entries 24 to 27 are the last four calls, the reading that follows the shutter speed. It has
    // to come after the setting, or the window would show the old value.
    QCOMPARE(log.mid(24), info);

    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(h.connection().connected());
    QVERIFY(h.connection().eventRegistration() != 0);
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(h.find<QComboBox>("lbQualitySize")->currentText(), QStringLiteral("SMALL/NORMAL"));
    QCOMPARE(h.find<QComboBox>("lbShutterSpeed")->currentText(), QStringLiteral("3"));
    // The shown selection and the model's value are checked separately, as one could change
    // without the other.
    QCOMPARE(h.modelQuality(), QStringLiteral("SMALL/NORMAL"));
    QCOMPARE(h.modelShutterSpeed(), QStringLiteral("3"));
    QVERIFY(h.find<QPushButton>("cmdQuickRelease")->isEnabled());
    QVERIFY(h.find<QPushButton>("cmdRelease")->isEnabled());
    QVERIFY(h.find<QCheckBox>("chkRel0")->isEnabled());
    QVERIFY(!h.find<QTimer>("Timer2")->isActive());
    // The window keeps its text with carriage return and line feed, while QPlainTextEdit gives its
    // text back with plain line feeds. The same content is therefore compared in two forms.
    QCOMPARE(h.window->informationText(),
             QStringLiteral("ImageQuality = Normal\r\nImageSize = Small\r\nShootingMode = "
                            "Manual\r\nShutter Speed = 3\r\nNumAvailableShot = 999\r\n"));
    QCOMPARE(h.find<QPlainTextEdit>("txtInformation")->toPlainText(),
             QStringLiteral("ImageQuality = Normal\nImageSize = Small\nShootingMode = "
                            "Manual\nShutter Speed = 3\nNumAvailableShot = 999\n"));
    // A second press disconnects rather than opening the dialog again.
    h.connectButton()->click();
    QCOMPARE(h.dialog.runs, 1);
}

void FrmMainTest::disconnectMakesTheExactCallsAndResetsTheWindow() {
    Harness h;
    QVERIFY(h.startAndConnect());
    // Both handles are saved before the click, because disconnecting resets them to 0 and the
    // expected calls could not be written afterwards.
    const QString s = QString::number(h.connection().source());
    const QString r = QString::number(h.connection().eventRegistration());
    h.connectButton()->click();
    // Tears down in the opposite order to connecting: leave release control, unregister the
    // callback, close the source. The source is closed last since the two calls before it still
    // use its handle. The log starts here with the disconnect, so startAndConnect hands it over
    // already emptied.
    QCOMPARE(callLog(), (QStringList{"QXExitReleaseControl(" + s + ")",
                                     "QXUnregisterEventCallbackFunction(" + s + "," + r + ")",
                                     "QXCloseSource(" + s + ")"}));
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(!h.connection().connected());
    QCOMPARE(h.connection().source(), 0u);
    QCOMPARE(h.connection().eventRegistration(), 0u);
    QCOMPARE(h.connection().selectedDevice().deviceType, 0u);
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Connect"));
    QCOMPARE(h.find<QPlainTextEdit>("txtInformation")->toPlainText(), QString());
    QVERIFY(!h.find<QPushButton>("cmdQuickRelease")->isEnabled());
    QVERIFY(!h.find<QPushButton>("cmdRelease")->isEnabled());
    // Connecting again works from the disconnected state.
    h.connectButton()->click();
    QVERIFY(h.connection().connected());
    // The selected device was forgotten on disconnecting, so connecting again has to ask through
    // the dialog a second time.
    QCOMPARE(h.dialog.runs, 2);
}

// A capacity of 0 makes a volume unusable. For 0, 0, 5 the walk asks about three volumes and stops
// at the third; for 7, 9 it stops after one. With 0, 0 it runs out after two, and an empty list
// asks about none.
void FrmMainTest::volumeWalkStopsAtTheFirstUsableVolume_data() {
    QTest::addColumn<QList<quint64>>("capacities");
    QTest::addColumn<int>("infos");
    QTest::newRow("first usable") << QList<quint64>{7, 9} << 1;
    QTest::newRow("third usable") << QList<quint64>{0, 0, 5} << 3;
    QTest::newRow("none usable ends at the list's end") << QList<quint64>{0, 0} << 2;
    QTest::newRow("no volumes") << QList<quint64>{} << 0;
}

void FrmMainTest::volumeWalkStopsAtTheFirstUsableVolume() {
    QFETCH(QList<quint64>, capacities);
    QFETCH(int, infos);
    Harness h;
    // Copied because quint64 and uint64_t may be different types of the same size, in which case a
    // pointer to the one does not convert to a pointer to the other.
    std::vector<uint64_t> values(capacities.begin(), capacities.end());
    qxsimSetVolumes(static_cast<uint32_t>(values.size()), values.data());
    QVERIFY(h.window->startUp());
    h.connectButton()->click();
    // Connecting goes through in all the rows, so a camera without a usable volume is not refused.
    QVERIFY(h.connection().connected());
    QCOMPARE(callNames().count(QStringLiteral("QXGetVolumeInfo")), infos);
    // The enumeration is released exactly once, whether the walk stopped early, ran to the end or
    // found nothing.
    QCOMPARE(callNames().count(QStringLiteral("QXEnumVolumeRelease")), 1);
    QVERIFY(h.boxes.shown.isEmpty());
}

// The tail shows how far each attempt is undone. A failed open leaves nothing to close, and a
// failed registration closes the source. From the lock onwards the controls are unlocked, the
// callback is unregistered and the source is closed.
void FrmMainTest::connectFailureShowsItsBoxesAndStaysDisconnected_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("releaseControl");  // the failure is in starting release control
    QTest::addColumn<QStringList>("tail");     // the last calls made
    QTest::newRow("open") << "QXOpenSource" << false << QStringList{"QXOpenSource"};
    QTest::newRow("register") << "QXRegisterEventCallbackFunction" << false
                              << QStringList{"QXRegisterEventCallbackFunction", "QXCloseSource"};
    const QStringList closing{"QXUnregisterEventCallbackFunction", "QXCloseSource"};
    // A failed lock is still followed by an unlock. The + binds tighter than <<, so the two lists
    // are joined before they go into the column.
    QTest::newRow("lock") << "QXLockUI" << true << QStringList{"QXLockUI", "QXUnlockUI"} + closing;
    // A failed reset has not begun a volume enumeration, so no QXEnumVolumeRelease follows; in the
    // next row the walk was under way and it does.
    QTest::newRow("volume reset") << "QXEnumVolumeReset" << true
                                  << QStringList{"QXEnumVolumeReset", "QXUnlockUI"} + closing;
    QTest::newRow("volume info") << "QXGetVolumeInfo" << true
                                 << QStringList{"QXGetVolumeInfo", "QXEnumVolumeRelease",
                                                "QXUnlockUI"} +
                                        closing;
    QTest::newRow("volume release")
        << "QXEnumVolumeRelease" << true
        << QStringList{"QXGetVolumeInfo", "QXEnumVolumeRelease", "QXUnlockUI"} + closing;
    QTest::newRow("enter release control")
        << "QXEnterReleaseControl" << true
        << QStringList{"QXEnumVolumeRelease", "QXEnterReleaseControl", "QXUnlockUI"} + closing;
    // Here the unlock itself fails, so it appears twice: the failed call and the one made while
    // undoing the connection.
    QTest::newRow("unlock") << "QXUnlockUI" << true
                            << QStringList{"QXGetNumAvailableShot", "QXUnlockUI", "QXUnlockUI"} +
                                   closing;
}

void FrmMainTest::connectFailureShowsItsBoxesAndStaysDisconnected() {
    QFETCH(QString, function);
    QFETCH(bool, releaseControl);
    QFETCH(QStringList, tail);
    Harness h;
    QVERIFY(h.window->startUp());
    // The failure is armed after start-up and for a single call, which lets the second attempt at
    // the end of this test succeed.
    qxsimFailFunction(function.toLatin1().constData(), 0x8BAD, 0, 1);
    h.connectButton()->click();
    QList<Shown> expected{criticalError(communicationError("8BAD"))};
    // Failing to open or register gives the communication box alone. Failing later, while release
    // control is being started, adds the plain box that says connecting was not possible.
    if (releaseControl) {
        expected.append(plainBox(kUnableToConnect));
    }
    QCOMPARE(h.boxes.shown, expected);
    const QStringList names = callNames();
    // Compares as many names from the end as the row lists. With a tail of two these are the last
    // two calls, so the rows need not repeat the common beginning.
    QCOMPARE(names.mid(names.size() - tail.size()), tail);
    QVERIFY(!h.connection().connected());
    QCOMPARE(h.connection().source(), 0u);
    QCOMPARE(h.connection().eventRegistration(), 0u);
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Connect"));
    QVERIFY(!h.find<QPushButton>("cmdQuickRelease")->isEnabled());
    QCOMPARE(qxsimPendingItems(), 0u);
    // Nothing is retried, and the next attempt connects.
    QCOMPARE(names.count(function), function == "QXUnlockUI" ? 2 : 1);
    // Empties the recorded boxes so that the last check sees those of the second attempt only. The
    // names counted above were copied before that attempt and do not include its calls.
    h.boxes.shown.clear();
    h.connectButton()->click();
    QVERIFY(h.connection().connected());
    QVERIFY(h.boxes.shown.isEmpty());
}

// Both calls come before the source is closed, so they show whether an error on the way keeps the
// rest of the disconnect from happening.
void FrmMainTest::disconnectFailureShowsTheCommunicationBox_data() {
    QTest::addColumn<QString>("function");
    QTest::newRow("leave release control") << "QXExitReleaseControl";
    QTest::newRow("unregister") << "QXUnregisterEventCallbackFunction";
}

void FrmMainTest::disconnectFailureShowsTheCommunicationBox() {
    QFETCH(QString, function);
    Harness h;
    QVERIFY(h.startAndConnect());
    qxsimFailFunction(function.toLatin1().constData(), 0x77, 0, 1);
    h.connectButton()->click();
    QCOMPARE(h.boxes.shown, QList<Shown>{criticalError(communicationError("77"))});
    // A failed step is reported once but does not stop the disconnect: the source is still closed
    // and the window goes back to its disconnected state.
    QVERIFY(!h.connection().connected());
    QVERIFY(callNames().contains(QStringLiteral("QXCloseSource")));
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Connect"));
}

// By the time the picture kind is set, the connection is already complete. The failure is
// therefore reported with a status box, without the box about being unable to connect, and the
// release controls stay usable.
void FrmMainTest::releaseKindFailureShowsTheStatus() {
    Harness h;
    QVERIFY(h.window->startUp());
    qxsimFailFunction("QXSelectReleaseDataKind", 0x1F, 0, 1);
    h.connectButton()->click();
    QCOMPARE(h.boxes.shown,
             QList<Shown>{criticalError(statusMessage(
                 QStringLiteral("The kind of picture to fetch was not set."), 0x1F))});
    QVERIFY(h.connection().connected());
    QVERIFY(h.find<QPushButton>("cmdRelease")->isEnabled());
}

// The loss reaches the window through the event loop, so the test has to keep it running until the
// connection is gone. The user is told last: the calls recorded when the box appeared must already
// include closing the source, because a box waiting for an answer would otherwise hold up the
// clean-up.
void FrmMainTest::lostCameraDisconnectsThenTellsTheUser() {
    Harness h;
    QVERIFY(h.startAndConnect());
    qxsimLoseCamera(0);
    QTRY_VERIFY(!h.connection().connected());
    QCOMPARE(h.boxes.shown,
             (QList<Shown>{{QStringLiteral("Camera is no longer available."), MessageIcon::Critical,
                            QStringLiteral("Sharpline"), MessageButtons::Ok}}));
    // The connection was closed before the box appeared.
    QCOMPARE(h.boxes.callsAtShow.value(0),
             (QStringList{"QXExitReleaseControl", "QXUnregisterEventCallbackFunction",
                          "QXCloseSource"}));
    QCOMPARE(h.connectButton()->text(), QStringLiteral("Connect"));
}

// Losing the camera in the middle of a timed series must undo what starting it changed: the
// running timer, the caption of the release button and the locked Connect button.
void FrmMainTest::lostCameraStopsIntervalShooting() {
    Harness h;
    QTemporaryDir folder;
    QVERIFY(h.startAndConnect());
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
    h.find<QSlider>("Slider1")->setValue(15);
    // A press without a release is enough, as the button acts when the mouse button goes down.
    QTest::mousePress(h.find<QPushButton>("cmdRelease"), Qt::LeftButton);
    QVERIFY(h.release().timerRunning());
    // While the series runs the user cannot disconnect by hand, so the loss of the camera has to
    // enable the button again or it would stay locked.
    QVERIFY(!h.connectButton()->isEnabled());
    qxsimLoseCamera(0);
    QTRY_VERIFY(!h.connection().connected());
    QVERIFY(!h.release().timerRunning());
    QCOMPARE(h.find<QPushButton>("cmdRelease")->text(), QStringLiteral("Start Timer"));
    QVERIFY(h.connectButton()->isEnabled());
    QVERIFY(!h.find<QTimer>("Timer2")->isActive());
    // One box in all: stopping the series adds none of its own to the one about the lost camera.
    QCOMPARE(h.boxes.shown.size(), 1);
}

void FrmMainTest::otherDeviceEventsAreIgnored() {
    Harness h;
    QVERIFY(h.startAndConnect());
    // Shows that both events really arrived. Without waiting for the count of 2, the checks below
    // could pass simply because nothing had been delivered yet.
    QSignalSpy handedOn(&h.session, &CameraSession::cameraEvent);
    qxsimDeliverDeviceEvent(0x30001);
    qxsimDeliverDeviceEvent(0x50000);
    QTRY_COMPARE(handedOn.count(), 2);
    QVERIFY(h.connection().connected());
    QVERIFY(h.boxes.shown.isEmpty());
}

// The simulator's values are changed behind the window's back, and only the event tells it to read
// them again. The first check waits for the event to be handled; the ones after it then look at
// the result of the same refresh.
void FrmMainTest::stateChangedEventRefreshesTheInformation() {
    Harness h;
    QVERIFY(h.startAndConnect());
    qxsimSetAvailableShots(12);
    qxsimSetImageFormat(3, 0);
    qxsimDeliverReleaseEvent(27, 0);
    QTRY_VERIFY(h.window->informationText().contains(QStringLiteral("NumAvailableShot = 12")));
    QCOMPARE(h.find<QComboBox>("lbQualitySize")->currentText(), QStringLiteral("LARGE/FINE"));
    QCOMPARE(h.modelQuality(), QStringLiteral("LARGE/FINE"));
    // The refresh only reads: the list selection made by it set nothing on the camera.
    QVERIFY(!callNames().contains(QStringLiteral("QXSetImageFormatAttribute")));
}

// Closing while connected must first disconnect and then finish the SDK, since the three
// disconnect calls still need it. The log comparison is complete, so no further call may slip in
// between.
void FrmMainTest::shutDownDisconnectsThenFinishes() {
    Harness h;
    QVERIFY(h.startAndConnect());
    h.window->close();
    QCOMPARE(callNames(), (QStringList{"QXExitReleaseControl", "QXUnregisterEventCallbackFunction",
                                       "QXCloseSource", "QXFinishSDK"}));
    QVERIFY(h.boxes.shown.isEmpty());
    h.window->shutDown();  // a second unload does nothing
    QCOMPARE(callNames().size(), 4);
}

void FrmMainTest::exitMenuUnloadsTheWindow() {
    Harness h;
    QVERIFY(h.window->startUp());
    h.window->show();
    auto* exit = h.window->findChild<QAction*>(QStringLiteral("mnuExit"));
    QVERIFY(exit != nullptr);
    QCOMPARE(exit->text(), QStringLiteral("E&xit"));
    exit->trigger();
    // Waits with the event loop running, so the window may close either at once or on a later turn
    // of the loop.
    QTRY_VERIFY(!h.window->isVisible());
    // Nothing was connected, so leaving has no source to close and goes straight from starting to
    // finishing the SDK.
    QCOMPARE(callNames(), (QStringList{"QXStartSDK", "QXFinishSDK"}));
}

void FrmMainTest::finishFailureShowsTheCommunicationBox() {
    Harness h;
    QVERIFY(h.window->startUp());
    // As with the failed start, a negative status is shown as 32 bits: -16 reads FFFFFFF0. The
    // window is closing at this point, yet the box must still appear.
    qxsimFailFunction("QXFinishSDK", -16, 0, 1);
    h.window->close();
    QCOMPARE(h.boxes.shown, QList<Shown>{criticalError(communicationError("FFFFFFF0"))});
}

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(FrmMainTest)
#include "frmMain_test.moc"
