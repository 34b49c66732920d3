// The SDK binding (loading by name, binding at first call) and the event callbacks.
#include "camera/camera_events.h"
#include "camera/qxsdk_library.h"

#include <qxsim/qxsim_control.h>

#include <QtTest>
#include <string>
#include <thread>

using namespace sharpline;

class CameraBindingTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void missingLibraryFailsEveryOperation();
    void missingFunctionFailsOnlyThatOperation();
    void libraryBesideTheProgramIsBoundAtFirstCall();
    void releaseCallbackStoresCodeAndCount_data();
    void releaseCallbackStoresCodeAndCount();
    void callbacksFromAnotherThreadAreSeen();
};

void CameraBindingTest::init() {
    qxsimReset();
    pendingDeviceEvent = 0;
    pendingReleaseEvent = 0;
    pendingReleaseCount = 0;
}

void CameraBindingTest::missingLibraryFailsEveryOperation() {
    QxSdkLibrary sdk("libQXSDK-absent.so");
    QVERIFY(!sdk.libraryMissing());  // nothing is loaded before the first call
    QXVersionRecord version{};
    QCOMPARE(sdk.StartSDK(&version, 0), kLibraryNotFound);
    QVERIFY(sdk.libraryMissing());
    QCOMPARE(sdk.FinishSDK(), kLibraryNotFound);
    uint32_t count = 0;
    QCOMPARE(sdk.GetDeviceCount(1, &count), kLibraryNotFound);
    QCOMPARE(sdk.Release(1, 0, nullptr, 0, 1, &count), kLibraryNotFound);
}

void CameraBindingTest::missingFunctionFailsOnlyThatOperation() {
    // The C library loads but has none of the SDK's functions.
    QxSdkLibrary sdk("libc.so.6");
    QCOMPARE(sdk.FinishSDK(), kFunctionNotFound);
    QVERIFY(!sdk.libraryMissing());
    uint32_t mode = 0;
    QCOMPARE(sdk.GetShootingMode(1, &mode), kFunctionNotFound);
}

void CameraBindingTest::libraryBesideTheProgramIsBoundAtFirstCall() {
    QxSdkLibrary sdk;
    QXVersionRecord version{};
    version.size = sizeof(version);
    version.version = 6;
    QCOMPARE(sdk.StartSDK(&version, 0), QX_OK);
    QXHandle list = 0;
    uint32_t count = 0;
    QCOMPARE(sdk.EnumDeviceReset(1, &list), QX_OK);
    QCOMPARE(sdk.GetDeviceCount(list, &count), QX_OK);
    QCOMPARE(count, 1u);
    QCOMPARE(sdk.EnumDeviceRelease(list), QX_OK);
    QCOMPARE(sdk.FinishSDK(), QX_OK);
    // The calls reached the simulator this test also links: the same library instance.
    std::string log(qxsimCallLog(nullptr, 0), '\0');
    qxsimCallLog(log.data(), log.size() + 1);
    QVERIFY(log.find("QXStartSDK(40,6,0)") == 0);
    QVERIFY(log.find("QXFinishSDK()") != std::string::npos);
}

void CameraBindingTest::releaseCallbackStoresCodeAndCount_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("pictures ready") << 29u << true << 4u << 2;
    QTest::newRow("pictures ready without data") << 29u << false << 0u << 0;
    QTest::newRow("pictures ready with short data") << 29u << true << 2u << 0;
    QTest::newRow("state changed leaves the count") << 27u << true << 4u << -1;
    QTest::newRow("release request leaves the count") << 30u << false << 0u << -1;
}

void CameraBindingTest::releaseCallbackStoresCodeAndCount() {
    QFETCH(uint, code);
    QFETCH(bool, withData);
    QFETCH(uint, size);
    QFETCH(int, count);
    pendingReleaseCount = -1;
    const int32_t delivered = 2;
    QCOMPARE(ReleaseEventCallback(code, withData ? &delivered : nullptr, size, 0), 0);
    QCOMPARE(pendingReleaseEvent.load(), int32_t(code));
    QCOMPARE(pendingReleaseCount.load(), count);
    QCOMPARE(pendingDeviceEvent.load(), 0);
}

void CameraBindingTest::callbacksFromAnotherThreadAreSeen() {
    std::thread sdkThread([] {
        DeviceEventCallback(0x40001, nullptr, 0, 100);
        const int32_t three = 3;
        ReleaseEventCallback(29, &three, sizeof(three), 0);
    });
    sdkThread.join();
    QCOMPARE(pendingDeviceEvent.load(), 0x40001);
    QCOMPARE(pendingReleaseEvent.load(), 29);
    QCOMPARE(pendingReleaseCount.load(), 3);
}

QTEST_APPLESS_MAIN(CameraBindingTest)
#include "camera_binding_test.moc"
