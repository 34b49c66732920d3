// The camera session: every SDK call on its own thread, the SDK's callbacks handed on once and in
// order on the window's thread, and the window answering input while the camera takes its time.
#include "camera/camera_session.h"
#include "release_harness.h"

#include <qxsim/qxsim_control.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <thread>

using namespace sharpline;
using namespace sharpline::testing;

class CameraSessionTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { qxsimReset(); }
    void callsRunOnTheSessionThreadAndReturnTheirResults();
    void releaseCallbackCarriesCodeAndCount_data();
    void releaseCallbackCarriesCodeAndCount();
    void eventsFromAnotherThreadArriveOnceInOrderOnTheWindowThread();
    void eventsWaitWhileACallIsOutstanding();
    void forgottenEventsAreNotHandedOn();
    void noSdkCallRunsOnTheWindowThread();
    void windowAnswersInputWhileTheCameraTakesTwoSeconds();
};

void CameraSessionTest::callsRunOnTheSessionThreadAndReturnTheirResults() {
    CameraSession session;
    const QThread* ranOn = nullptr;
    const int result = session.run([&](QxSdkLibrary&) {
        ranOn = QThread::currentThread();
        return 42;
    });
    QCOMPARE(result, 42);
    QCOMPARE(ranOn, session.sdkThread());
    QVERIFY(ranOn != QThread::currentThread());
    QXVersionRecord version{};
    version.size = sizeof(version);
    version.version = 6;
    QCOMPARE(session.call(&QxSdkLibrary::StartSDK, &version, 0u), QX_OK);
    QCOMPARE(session.call(&QxSdkLibrary::FinishSDK), QX_OK);
    QVERIFY(!session.libraryMissing());
    QCOMPARE(qxsimCallsFromThisThread(), 0u);
}

void CameraSessionTest::releaseCallbackCarriesCodeAndCount_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("pictures ready") << 29u << true << 4u << 2;
    QTest::newRow("pictures ready without data") << 29u << false << 0u << 0;
    QTest::newRow("pictures ready with short data") << 29u << true << 2u << 0;
    QTest::newRow("state changed has no count") << 27u << true << 4u << 0;
    QTest::newRow("release request has no count") << 30u << false << 0u << 0;
}

void CameraSessionTest::releaseCallbackCarriesCodeAndCount() {
    QFETCH(uint, code);
    QFETCH(bool, withData);
    QFETCH(uint, size);
    QFETCH(int, count);
    CameraSession session;
    QSignalSpy handedOn(&session, &CameraSession::cameraEvent);
    const int32_t delivered = 2;
    QCOMPARE(CameraSession::releaseEventCallback()(code, withData ? &delivered : nullptr, size, 0),
             0);
    QTRY_COMPARE(handedOn.count(), 1);
    const auto event = handedOn.at(0).at(0).value<CameraEvent>();
    QCOMPARE(event.kind, CameraEvent::Kind::Release);
    QCOMPARE(event.code, uint32_t(code));
    QCOMPARE(event.count, count);
}

void CameraSessionTest::eventsFromAnotherThreadArriveOnceInOrderOnTheWindowThread() {
    CameraSession session;
    QList<CameraEvent> seen;
    QList<QThread*> threads;
    connect(&session, &CameraSession::cameraEvent, this, [&](const CameraEvent& event) {
        seen.append(event);
        threads.append(QThread::currentThread());
    });
    // One slot per kind would keep only the last of these; every one must come, in order.
    std::thread sdkThread([] {
        for (int32_t i = 1; i <= 20; ++i) {
            CameraSession::releaseEventCallback()(29, &i, sizeof(i), 0);
            CameraSession::deviceEventCallback()(0x30000u + static_cast<uint32_t>(i), nullptr, 0,
                                                 100);
        }
    });
    sdkThread.join();
    QTRY_COMPARE(seen.size(), 40);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(seen[2 * i].kind, CameraEvent::Kind::Release);
        QCOMPARE(seen[2 * i].count, i + 1);
        QCOMPARE(seen[2 * i + 1].kind, CameraEvent::Kind::Device);
        QCOMPARE(seen[2 * i + 1].code, 0x30000u + static_cast<uint32_t>(i + 1));
    }
    QVERIFY(std::all_of(threads.begin(), threads.end(),
                        [](QThread* thread) { return thread == QThread::currentThread(); }));
}

void CameraSessionTest::eventsWaitWhileACallIsOutstanding() {
    CameraSession session;
    QSignalSpy handedOn(&session, &CameraSession::cameraEvent);
    int seenDuringTheCall = -1;
    session.run([&](QxSdkLibrary&) {
        CameraSession::releaseEventCallback()(30, nullptr, 0, 0);
        // The window's thread turns its event loop meanwhile; give it the time to see the event.
        QThread::msleep(50);
        return 0;
    });
    seenDuringTheCall = static_cast<int>(handedOn.count());
    QCOMPARE(seenDuringTheCall, 0);
    QTRY_COMPARE(handedOn.count(), 1);
}

void CameraSessionTest::forgottenEventsAreNotHandedOn() {
    CameraSession session;
    QSignalSpy handedOn(&session, &CameraSession::cameraEvent);
    CameraSession::releaseEventCallback()(27, nullptr, 0, 0);
    session.forgetEvents();
    CameraSession::releaseEventCallback()(30, nullptr, 0, 0);
    QTRY_COMPARE(handedOn.count(), 1);
    QCOMPARE(handedOn.at(0).at(0).value<CameraEvent>().code, 30u);
}

void CameraSessionTest::noSdkCallRunsOnTheWindowThread() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.chooseQuality(2);
    emit h.find<QComboBox>("lbShutterSpeed")->activated(10);
    QVERIFY(h.shoot());
    qxsimDeliverReleaseEvent(30, 0);
    QTRY_VERIFY(callNames().count(QStringLiteral("QXGetReleasedData")) >= 2);
    QTRY_VERIFY(!h.release().releasePending());
    h.connectButton()->click();
    h.window->shutDown();
    QVERIFY(callNames().contains(QStringLiteral("QXFinishSDK")));
    // The simulator counts the calls that came from this, the window's, thread.
    QCOMPARE(qxsimCallsFromThisThread(), 0u);
}

void CameraSessionTest::windowAnswersInputWhileTheCameraTakesTwoSeconds() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimSetTiming(0, 2000);
    // The longest the window's event loop went without turning, from a timer that asks every
    // 5 ms, while the camera takes the picture and hands it over. Showing the picture (decoding
    // it) is the window's own work and comes after: the measure ends once the file is there.
    QElapsedTimer sinceLastTurn;
    qint64 longestWait = 0;
    QTimer ticker;
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 waited = sinceLastTurn.restart();
        if (QFileInfo::exists(h.picturePath())) {
            ticker.stop();
        } else {
            longestWait = std::max(longestWait, waited);
        }
    });
    QElapsedTimer shot;
    shot.start();
    sinceLastTurn.start();
    ticker.start();
    qxsimDeliverReleaseEvent(30, 0);  // the camera's own release: taken and fetched at once
    QTRY_VERIFY_WITH_TIMEOUT(!ticker.isActive(), 10000);
    QVERIFY2(shot.elapsed() >= 1900, "the fetch must have waited for the camera");
    QVERIFY2(longestWait < 50,
             qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longestWait)));
    QVERIFY(h.boxes.shown.isEmpty());
}

QTEST_MAIN(CameraSessionTest)
#include "camera_session_test.moc"
