// Where the camera SDK library is looked for: build tree, installed private folder, library path.
#include "camera/sdk_search.h"

#include <QtTest>
#include <string>
#include <vector>

using namespace sharpline;

// Checks the list of paths to try for a library, in the order they are to be tried. Each row gives
// a library name, the program's folder and the installed folder relative to it, and the single
// test slot compares the full result. The folders are plain text and are not created here, so the
// expected lists do not depend on what exists on disk.
class SdkSearchTest : public QObject {
    Q_OBJECT
  private slots:
    void candidatesInOrder_data();
    void candidatesInOrder();
};

void SdkSearchTest::candidatesInOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("installedFolder");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("bare name: beside, installed folder, library path")
        << "libQXSDK.so"
        << "/opt/x/bin/"
        << "../lib/sharpline"
        << QStringList{"/opt/x/bin/libQXSDK.so", "/opt/x/bin/../lib/sharpline/libQXSDK.so",
                       "libQXSDK.so"};
    // The trailing slash has changed sides compared with the row above, and the joined paths still
    // have exactly one separator. The ".." is kept as written.
    QTest::newRow("subfolder name is found below both folders")
        << "sdk-gphoto2/libQXSDK.so"
        << "/opt/x/bin"
        << "../lib/sharpline/"
        << QStringList{"/opt/x/bin/sdk-gphoto2/libQXSDK.so",
                       "/opt/x/bin/../lib/sharpline/sdk-gphoto2/libQXSDK.so",
                       "sdk-gphoto2/libQXSDK.so"};
    QTest::newRow("absolute path only as given")
        << "/usr/lib/libQXSDK.so"
        << "/opt/x/bin/"
        << "../lib/sharpline" << QStringList{"/usr/lib/libQXSDK.so"};
    // The installed folder is relative to the program's folder, so without the latter both of
    // those candidates drop out.
    QTest::newRow("unknown program folder: library path only")
        << "libQXSDK.so"
        << ""
        << "../lib/sharpline" << QStringList{"libQXSDK.so"};
    QTest::newRow("no installed folder: beside, then library path")
        << "libQXSDK.so"
        << "/b/"
        << "" << QStringList{"/b/libQXSDK.so", "libQXSDK.so"};
}

void SdkSearchTest::candidatesInOrder() {
    QFETCH(QString, name);
    QFETCH(QString, programFolder);
    QFETCH(QString, installedFolder);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const std::string& path : sdkCandidates(name.toStdString(), programFolder.toStdString(),
                                                 installedFolder.toStdString())) {
        got << QString::fromStdString(path);
    }
    // Comparing whole lists makes a wrong order, a missing path and an extra path fail alike.
    QCOMPARE(got, expected);
}

QTEST_APPLESS_MAIN(SdkSearchTest)
#include "sdk_search_test.moc"
