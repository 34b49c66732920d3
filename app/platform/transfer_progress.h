#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace sharpline {

// The progress shown while one picture is fetched. Made afresh for every transfer run; start
// before and finish after every item, updates in between. It only shows: nothing it does stops a
// transfer.
class TransferProgress {
  public:
    virtual ~TransferProgress() = default;
    // The SDK's progress (percent) and status of the running transfer.
    virtual void update(uint32_t& progress, int32_t& status) = 0;
    virtual void start(QWidget* owner) = 0;
    virtual void finish() = 0;
};

using TransferProgressFactory = std::function<std::unique_ptr<TransferProgress>()>;

// A small modeless window with a label and the SDK's progress, placed over its owner while an
// item is fetched. It appears only once a transfer has run for `delay` (a second by default):
// a window that flashed up for a quick transfer would only hide the picture.
std::unique_ptr<TransferProgress> makeTransferProgressWindow();
std::unique_ptr<TransferProgress> makeTransferProgressWindowShownAfter(
    std::chrono::milliseconds delay);

}  // namespace sharpline
