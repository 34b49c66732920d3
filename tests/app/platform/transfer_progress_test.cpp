// The progress window shown while a picture is fetched.
#include "platform/transfer_progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace sharpline;

namespace {

// Finds the window by its object name among the top-level widgets and returns null when there is
// none. The first match wins, so each test keeps a single progress object alive at a time.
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
    void quickTransfersShowNoWindow();
    void longTransfersShowTheLabelAndTheProgress();
};

void TransferProgressTest::showsFromStartToFinishOverItsOwner() {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    // With no delay, start() has to show the window before it returns, so the checks below need no
    // event loop.
    auto progress = makeTransferProgressWindowShownAfter(std::chrono::milliseconds(0));
    // The window exists, hidden, before start(), so this pointer can be taken now and serves for
    // both rounds.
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
    // Turned into an int this value would be -1, so it must be limited to 100 while still
    // unsigned.
    QTest::newRow("huge") << 0xFFFFFFFFu << 100;
}

void TransferProgressTest::updateShowsTheProgressWithinItsRange() {
    QFETCH(uint, progress);
    QFETCH(int, shown);
    auto window = makeTransferProgressWindowShownAfter(std::chrono::milliseconds(0));
    window->start(nullptr);
    // A copy goes to update(), so the fetched value stays as the reference for the check that
    // nothing was written back.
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
        // The owner here is the object the factory returns, not a parent widget. Leaving the block
        // destroys it in the middle of a transfer, without finish(), and the window must go with
        // it.
        auto progress = makeTransferProgressWindow();
        progress->start(nullptr);
    }
    QVERIFY(progressWindow() == nullptr);
}

void TransferProgressTest::quickTransfersShowNoWindow() {
    auto progress = makeTransferProgressWindow();
    for (int item = 0; item < 3; ++item) {
        progress->start(nullptr);
        QVERIFY(!progressWindow()->isVisible());
        // Lets a show that is already due happen before finish(), so one that came too early would
        // be on screen by the check after the loop.
        QCoreApplication::processEvents();
        progress->finish();
    }
    QVERIFY(!progressWindow()->isVisible());
    // Long after the quick ones, nothing comes up on its own.
    QVERIFY(!QTest::qWaitFor([] { return progressWindow()->isVisible(); }, 1500));
}

void TransferProgressTest::longTransfersShowTheLabelAndTheProgress() {
    auto progress = makeTransferProgressWindow();
    progress->start(nullptr);
    uint32_t value = 40;
    int32_t status = 0;
    // The progress arrives while the window may still be waiting to appear; the bar has to keep
    // the 40 until it is read below.
    progress->update(value, status);
    QWidget* window = progressWindow();
    // The window comes up only after a delay, so this turns the event loop until it is visible,
    // for three seconds at most.
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 3000);
    auto* bar = window->findChild<QProgressBar*>();
    auto* label = window->findChild<QLabel*>();
    QVERIFY(bar && bar->isVisible() && label && label->isVisible());
    QVERIFY(!label->text().isEmpty());
    QCOMPARE(bar->value(), 40);
    QVERIFY(window->autoFillBackground());
    progress->finish();
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TransferProgressTest)
#include "transfer_progress_test.moc"
