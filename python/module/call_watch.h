#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "row_destination.h"

namespace rawmill_python {

// A stop request another thread can make while a call runs without the GIL (a batch that is
// being cancelled).
class StopFlag {
  public:
    void set() { stopped_.store(true, std::memory_order_relaxed); }
    bool isSet() const { return stopped_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> stopped_{false};
};

// What one call checks from the library's callbacks, which come on the calling thread while
// it runs without the GIL: a StopFlag, Ctrl-C (signals reach Python only on the main thread)
// and the caller's progress function, whose exception stops the call. Python is entered with the
// GIL taken only at a new percentage for the progress function and, on the main thread, at most
// once per interval for the signal check, so that threads developing at once seldom meet on the
// GIL.
class CallWatch final : public rawmill_tool::DevelopmentWatch {
  public:
    // With the GIL held. `progress` may be None, `stop` null.
    CallWatch(pybind11::object progress, std::shared_ptr<StopFlag> stop);
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // From a callback, without the GIL: true when the call must stop.
    bool shouldStop() override;
    // A progress report, without the GIL: true when the call must stop.
    bool report(int32_t percent) override;

    // After the call, with the GIL held: raises whatever stopped it from Python.
    void raiseIfInterrupted();

  private:
    bool checkSignals();

    pybind11::object progress_;
    std::shared_ptr<StopFlag> stop_;
    bool mainThread_;
    std::chrono::steady_clock::time_point nextSignalCheck_;
    int32_t lastPercent_ = -1;
    std::optional<pybind11::error_already_set> error_;
};

}  // namespace rawmill_python
