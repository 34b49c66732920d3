// Where pictures go until the user chooses: beside the program in its build tree, in the user's
// pictures folder everywhere else, and never into an installed program's folder.
#include "camera/save_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace sharpline;

namespace {

// Set in the environment of a copy of this program, which then prints its default save folder.
constexpr char kPrintRequest[] = "SAVE_FOLDER_TEST_PRINT";

}  // namespace

class SaveFolderTest : public QObject {
    Q_OBJECT
  private slots:
    void folderFollowsWhereTheProgramRuns_data();
    void folderFollowsWhereTheProgramRuns();
    void onlyTheDefaultFolderIsMade();
    void anInstalledCopySavesInThePicturesFolder();

  private:
    QTemporaryDir scratch_;
};

void SaveFolderTest::folderFollowsWhereTheProgramRuns_data() {
    QVERIFY(scratch_.isValid());
    const QString root = scratch_.path();
    QVERIFY(QDir().mkpath(root + "/build/bin"));
    QVERIFY(QDir().mkpath(root + "/prefix/bin"));
    const QString pictures = root + "/home/Pictures";
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("buildFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("build tree: beside the program")
        << root + "/build/bin" << root + "/build/bin" << root + "/build/bin/";
    QTest::newRow("build tree spelled otherwise")
        << root + "/build/bin/" << root + "/build/../build/bin" << root + "/build/bin/";
    // Run as root an installed program can write its folder; it still must not.
    QTest::newRow("installed under a writable prefix")
        << root + "/prefix/bin" << root + "/build/bin" << pictures + "/Sharpline/";
    QTest::newRow("installed under /usr")
        << "/usr/bin" << root + "/build/bin" << pictures + "/Sharpline/";
    QTest::newRow("a build tree that was moved away")
        << root + "/build/bin" << root + "/gone/bin" << pictures + "/Sharpline/";
}

void SaveFolderTest::folderFollowsWhereTheProgramRuns() {
    QFETCH(QString, programFolder);
    QFETCH(QString, buildFolder);
    QFETCH(QString, expected);
    QCOMPARE(saveFolderFor(programFolder, buildFolder, scratch_.path() + "/home/Pictures"),
             expected);
}

void SaveFolderTest::onlyTheDefaultFolderIsMade() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString chosen = home.path() + "/Pictures/Sharpline/";
    const QString typed = home.path() + "/Picturs/Sharpline/";
    prepareSaveFolder(typed, chosen);
    QVERIFY(!QFileInfo::exists(home.path() + "/Picturs"));
    prepareSaveFolder(chosen, chosen);
    QVERIFY(QFileInfo(chosen).isDir());
    // A made folder is used as it is the next time.
    QFile kept(chosen + "focus.jpg");
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    prepareSaveFolder(chosen, chosen);
    QVERIFY(QFileInfo::exists(chosen + "focus.jpg"));
}

// The same program file under a fake install prefix, with a home of its own.
void SaveFolderTest::anInstalledCopySavesInThePicturesFolder() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.path() + "/usr/bin/save_folder_test";
    QVERIFY(QDir().mkpath(root.path() + "/usr/bin"));
    QVERIFY(QDir().mkpath(root.path() + "/home"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kPrintRequest, "1");
    environment.insert("HOME", root.path() + "/home");
    environment.insert("XDG_CONFIG_HOME", root.path() + "/home/.config");
    environment.insert("LD_LIBRARY_PATH", QCoreApplication::applicationDirPath());
    copy.setProcessEnvironment(environment);
    copy.start(program, {});
    QVERIFY(copy.waitForFinished(30000));
    QCOMPARE(copy.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(copy.readAllStandardOutput()).trimmed(),
             root.path() + "/home/Pictures/Sharpline/");
    // Nothing is made until a picture is fetched, and nothing ever beside the program.
    QVERIFY(!QFileInfo::exists(root.path() + "/home/Pictures/Sharpline"));
    QCOMPARE(QDir(root.path() + "/usr/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"save_folder_test"});

    // This program itself runs from its build tree.
    QCOMPARE(defaultSaveFolder(), QCoreApplication::applicationDirPath() + "/");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kPrintRequest)) {
        std::printf("%s\n", qPrintable(defaultSaveFolder()));
        return 0;
    }
    SaveFolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "save_folder_test.moc"
