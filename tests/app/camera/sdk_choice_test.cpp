// Choosing the camera SDK: the argument, the remembered setting, and the library each names.
#include "camera/sdk_choice.h"
#include "camera/sdk_search.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;

// Follows a choice from the command line to a library path. chooseSdk takes the arguments and a
// settings object and gives back a choice with its library, or nothing and an error text.
// sdkLibraryFor turns a name into a path by looking for files below the program folder. The tests
// use temporary folders for the settings and for the program, so the user's own settings and
// installed libraries play no part.
class SdkChoiceTest : public QObject {
    Q_OBJECT
  private slots:
    void choiceComesFromArgumentThenSettingThenDefault();
    void malformedArgumentIsRefused();
    void namesResolveToTheirLibraries();
};

void SdkChoiceTest::choiceComesFromArgumentThenSettingThenDefault() {
    QTemporaryDir folder;
    // The same settings object goes into each call below, and it is what carries a choice from one
    // simulated start to the next.
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QString error;
    auto choice = chooseSdk({QStringLiteral("Sharpline")}, settings, folder.path(), error);
    QVERIFY(choice);
    QCOMPARE(choice->choice, QStringLiteral("sim"));
    QCOMPARE(choice->library, std::string("libQXSDK.so"));

    choice =
        chooseSdk({QStringLiteral("Sharpline"), QStringLiteral("--sdk"), QStringLiteral("gphoto2")},
                  settings, folder.path(), error);
    QVERIFY(choice);
    QCOMPARE(choice->choice, QStringLiteral("gphoto2"));
    // Remembered: the next start without the argument keeps it, until another one is given.
    choice = chooseSdk({QStringLiteral("Sharpline")}, settings, folder.path(), error);
    QCOMPARE(choice->choice, QStringLiteral("gphoto2"));
    // The argument is accepted as one word here and as two words above. It outranks the kept
    // "gphoto2", and the call after it shows that "sim" was stored too: otherwise "gphoto2" would
    // come back.
    choice = chooseSdk({QStringLiteral("Sharpline"), QStringLiteral("--sdk=sim")}, settings,
                       folder.path(), error);
    QCOMPARE(choice->choice, QStringLiteral("sim"));
    choice = chooseSdk({QStringLiteral("Sharpline")}, settings, folder.path(), error);
    QCOMPARE(choice->choice, QStringLiteral("sim"));
}

void SdkChoiceTest::malformedArgumentIsRefused() {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QString error;
    QVERIFY(!chooseSdk({QStringLiteral("Sharpline"), QStringLiteral("--sdk")}, settings,
                       folder.path(), error));
    QVERIFY(error.contains(QStringLiteral("--sdk")));
    // A refused argument must leave no trace in the settings, or the next start would read it as
    // the user's choice.
    QVERIFY(!settings.contains(QStringLiteral("camera/sdk")));
}

void SdkChoiceTest::namesResolveToTheirLibraries() {
    QTemporaryDir install;
    // An installed program: bin/ and the private library folder the install rules lay out.
    QVERIFY(QDir(install.path()).mkpath(QStringLiteral("bin")));
    const QString bin = install.filePath(QStringLiteral("bin"));
    const QString privateFolder = QDir(bin).filePath(QString::fromUtf8(installedSdkFolder()));
    QVERIFY(QDir(privateFolder).mkpath(QStringLiteral("sdk-gphoto2")));
    QFile library(QDir(privateFolder).filePath(QStringLiteral("sdk-gphoto2/libQXSDK.so")));
    // Opening for writing creates an empty file. That is enough, since the lookup is only asked
    // for a path and nothing is loaded.
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.close();
    // This has to be checked before the folder beside the program is made, because from then on
    // that one is preferred.
    QCOMPARE(QString::fromStdString(sdkLibraryFor(QStringLiteral("gphoto2"), bin)),
             QFileInfo(library).absoluteFilePath());
    // The build tree: the library's own folder beside the program wins.
    QVERIFY(QDir(bin).mkpath(QStringLiteral("sdk-gphoto2")));
    QFile beside(QDir(bin).filePath(QStringLiteral("sdk-gphoto2/libQXSDK.so")));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    QCOMPARE(QString::fromStdString(sdkLibraryFor(QStringLiteral("gphoto2"), bin)),
             QFileInfo(beside).absoluteFilePath());
    // Any other choice is a path, made absolute.
    QCOMPARE(QString::fromStdString(sdkLibraryFor(QStringLiteral("/opt/cam/libQXSDK.so"), bin)),
             QStringLiteral("/opt/cam/libQXSDK.so"));
}

QTEST_GUILESS_MAIN(SdkChoiceTest)
#include "sdk_choice_test.moc"
