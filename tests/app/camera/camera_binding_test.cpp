// The SDK binding: loading by name, binding at first call.
#include "camera/qxsdk_library.h"

#include <qxsim/qxsim_control.h>

#include <QtTest>
#include <string>

using namespace sharpline;

class CameraBindingTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void missingLibraryFailsEveryOperation();
    void missingFunctionFailsOnlyThatOperation();
    void libraryBesideTheProgramIsBoundAtFirstCall();
};

void CameraBindingTest::init() {
    qxsimReset();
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

QTEST_APPLESS_MAIN(CameraBindingTest)
#include "camera_binding_test.moc"
