#pragma once

#include "qxsdk/qxsdk.h"

#include <mutex>

namespace qxsdk {

// The frame of a call on an open source that changes only the library's own records: under the
// library's lock, `admit` finds the source (or says why it is not usable) and `body` runs on it.
// `Ref` is how the library holds a source (a pointer, a shared pointer).
template <typename Ref, typename Admit, typename Body>
QXStatus lockedCall(std::mutex& mutex, Admit admit, Body body) {
    std::lock_guard lock(mutex);
    Ref source{};
    if (const QXStatus status = admit(source)) {
        return status;
    }
    return body(source);
}

}  // namespace qxsdk
