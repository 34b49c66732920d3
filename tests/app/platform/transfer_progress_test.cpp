// The progress window shown while a picture is fetched.
#include "platform/transfer_progress.h"

#include <QApplication>
#include <QProgressBar>
#include <QtTest>

using namespace sharpline;

namespace {

QWidget* progressWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("TransferProgress")) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

class TransferProgressTest : public QObject {
    Q_OBJECT
  private slots:
    void showsFromStartToFinishOverItsOwner();
    void updateShowsTheProgressWithinItsRange_data();
    void updateShowsTheProgressWithinItsRange();
    void goesAwayWithItsOwner();
};

void TransferProgressTest::showsFromStartToFinishOverItsOwner() {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    auto progress = makeTransferProgressWindow();
    QWidget* window = progressWindow();
    QVERIFY(window != nullptr);
    QVERIFY(!window->isVisible());
    progress->start(&owner);
    QVERIFY(window->isVisible());
    QVERIFY(owner.frameGeometry().contains(window->geometry().center()));
    progress->finish();
    QVERIFY(!window->isVisible());
    progress->start(nullptr);  // no owner: shown where it was
    QVERIFY(window->isVisible());
    progress->finish();
}

void TransferProgressTest::updateShowsTheProgressWithinItsRange_data() {
    QTest::addColumn<uint>("progress");
    QTest::addColumn<int>("shown");
    QTest::newRow("start") << 0u << 0;
    QTest::newRow("half") << 50u << 50;
    QTest::newRow("done") << 100u << 100;
    QTest::newRow("beyond") << 250u << 100;
    QTest::newRow("huge") << 0xFFFFFFFFu << 100;
}

void TransferProgressTest::updateShowsTheProgressWithinItsRange() {
    QFETCH(uint, progress);
    QFETCH(int, shown);
    auto window = makeTransferProgressWindow();
    window->start(nullptr);
    uint32_t value = progress;
    int32_t status = 0;
    window->update(value, status);
    QCOMPARE(progressWindow()->findChild<QProgressBar*>()->value(), shown);
    QCOMPARE(value, uint32_t{progress});  // the caller's values are left alone
    QCOMPARE(status, 0);
    window->finish();
}

void TransferProgressTest::goesAwayWithItsOwner() {
    {
        auto progress = makeTransferProgressWindow();
        progress->start(nullptr);
    }
    QVERIFY(progressWindow() == nullptr);
}

QTEST_MAIN(TransferProgressTest)
#include "transfer_progress_test.moc"
