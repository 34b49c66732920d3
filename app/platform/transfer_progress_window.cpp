/*
 * Shows a fetch's progress in a small tool window that waits before it appears. start() resets the
 * bar, places the window and arms a one-shot timer, update() moves the bar, and finish() disarms
 * the timer and hides the window. The label, bar and timer are children of the window and are
 * deleted with it.
 */
#include "platform/transfer_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace sharpline {
namespace {

class TransferProgressWindow final : public TransferProgress {
  public:
    explicit TransferProgressWindow(std::chrono::milliseconds delay) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        window_->setAutoFillBackground(true);
        window_->setObjectName(QStringLiteral("TransferProgress"));
        window_->setWindowTitle(QStringLiteral("Transferring"));
        // Appearing in the middle of a transfer must not take the keyboard focus from the window
        // the user works in.
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(window_.get());
        label_ = new QLabel(QStringLiteral("Fetching picture..."), window_.get());
        bar_ = new QProgressBar(window_.get());
        bar_->setObjectName(QStringLiteral("TransferProgressBar"));
        bar_->setRange(0, 100);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        window_->resize(240, window_->sizeHint().height());
        delay_ = new QTimer(window_.get());
        delay_->setSingleShot(true);
        delay_->setInterval(delay);
        QObject::connect(delay_, &QTimer::timeout, window_.get(), [this] { window_->show(); });
    }

    // The value is capped while still unsigned, so 250 shows as 100 and a huge one cannot turn
    // negative in the cast.
    void update(uint32_t& progress, int32_t&) override {
        // Painted by the window's event loop, which turns while the camera session fetches.
        bar_->setValue(static_cast<int>(std::min<uint32_t>(progress, 100)));
    }

    void start(QWidget* owner) override {
        bar_->setValue(0);
        if (owner != nullptr) {
            const QRect frame = owner->frameGeometry();
            // Centres the window on its owner: with the owner's centre at (500, 400), a 240 x 80
            // window goes to (380, 360).
            window_->move(frame.center() - QPoint(window_->width() / 2, window_->height() / 2));
        }
        // Shown by the event loop, which turns while the camera session fetches.
        if (delay_->interval() <= 0) {
            window_->show();
        } else if (!window_->isVisible()) {
            delay_->start();
        }
    }

    void finish() override {
        // Without this stop, a transfer shorter than the delay would bring the window up after its
        // end.
        delay_->stop();
        window_->hide();
    }

  private:
    std::unique_ptr<QWidget> window_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer* delay_ = nullptr;
};

}  // namespace

std::unique_ptr<TransferProgress> makeTransferProgressWindow() {
    return makeTransferProgressWindowShownAfter(std::chrono::seconds(1));
}

std::unique_ptr<TransferProgress> makeTransferProgressWindowShownAfter(
    std::chrono::milliseconds delay) {
    return std::make_unique<TransferProgressWindow>(delay);
}

}  // namespace sharpline
