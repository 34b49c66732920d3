/*
 * Lets a library call that runs without the GIL be ended by a flag, a signal or an exception from
 * the progress function. The callbacks only answer true to ask for the stop; a Python exception
 * waits in error_ until raiseIfInterrupted throws it, after the call and with the GIL held again.
 */
#include "call_watch.h"

#include <pythread.h>

namespace py = pybind11;

namespace rawmill_python {

namespace {

// Well inside the half second a Ctrl-C may take, and rare enough to cost nothing.
constexpr std::chrono::milliseconds kSignalInterval{20};

bool onMainThread() {
    const py::object main = py::module_::import("threading").attr("main_thread")();
    return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

}  // namespace

CallWatch::CallWatch(py::object progress, std::shared_ptr<StopFlag> stop)
    : progress_(std::move(progress)),
      stop_(std::move(stop)),
      mainThread_(onMainThread()),
      nextSignalCheck_(std::chrono::steady_clock::now() + kSignalInterval) {}

bool CallWatch::shouldStop() {
    // Once an exception is kept, each later callback answers true at once, and the progress
    // function is not called again.
    if (error_) {
        return true;
    }
    if (stop_ && stop_->isSet()) {
        return true;
    }
    if (!mainThread_ || std::chrono::steady_clock::now() < nextSignalCheck_) {
        return false;
    }
    py::gil_scoped_acquire gil;
    return checkSignals();
}

bool CallWatch::report(int32_t percent) {
    if (shouldStop()) {
        return true;
    }
    if (progress_.is_none() || percent == lastPercent_) {
        return false;
    }
    lastPercent_ = percent;
    py::gil_scoped_acquire gil;
    try {
        progress_(percent);
    } catch (py::error_already_set& raised) {
        error_ = std::move(raised);
        return true;
    }
    return false;
}

bool CallWatch::checkSignals() {
    nextSignalCheck_ = std::chrono::steady_clock::now() + kSignalInterval;
    if (PyErr_CheckSignals() != 0) {
        // PyErr_CheckSignals leaves the signal handler's exception as Python's current error; this
        // constructor takes it over and clears it there.
        error_ = py::error_already_set();
        return true;
    }
    return false;
}

void CallWatch::raiseIfInterrupted() {
    if (!error_ && mainThread_) {
        // A Ctrl-C during the last stretch of the call.
        checkSignals();
    }
    if (error_) {
        // error_ is emptied before the throw, so one exception is raised once.
        std::optional<py::error_already_set> error = std::exchange(error_, std::nullopt);
        throw std::move(*error);
    }
}

}  // namespace rawmill_python
