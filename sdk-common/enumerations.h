#pragma once

#include "qxsdk/qxsdk.h"

#include <deque>
#include <map>
#include <utility>

namespace qxsdk {

// The handles a camera library gives out (enumerations, sources, registrations): counted from 1,
// so 0 is never a handle.
class HandleCounter {
  public:
    QXHandle next() { return next_++; }

  private:
    QXHandle next_ = 1;
};

// The open enumerations of one kind (devices, volumes), each a list that QX...Next hands out
// from the front. Used under the library's lock.
template <typename Item>
class Enumerations {
  public:
    QXHandle open(QXHandle handle, std::deque<Item> items) {
        lists_[handle] = std::move(items);
        return handle;
    }
    QXStatus count(QXHandle handle, uint32_t* out) const {
        const auto found = lists_.find(handle);
        if (found == lists_.end()) {
            return QX_ERR_INVALID_HANDLE;
        }
        if (out == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        *out = static_cast<uint32_t>(found->second.size());
        return QX_OK;
    }
    QXStatus next(QXHandle handle, Item* out) {
        const auto found = lists_.find(handle);
        if (found == lists_.end()) {
            return QX_ERR_INVALID_HANDLE;
        }
        if (out == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        if (found->second.empty()) {
            return QX_ERR_NO_DATA;
        }
        *out = std::move(found->second.front());
        found->second.pop_front();
        return QX_OK;
    }
    QXStatus release(QXHandle handle) {
        return lists_.erase(handle) == 1 ? QX_OK : QX_ERR_INVALID_HANDLE;
    }
    void clear() { lists_.clear(); }

  private:
    std::map<QXHandle, std::deque<Item>> lists_;
};

}  // namespace qxsdk
