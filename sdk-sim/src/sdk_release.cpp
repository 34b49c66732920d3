// The SDK functions of a release: release control, the shot itself, fetching its pictures, and the
// camera settings that shape them.
#include "qxsdk/qxsdk.h"
#include "qxsdk/qxsdk_vocabulary.h"
#include "scene/jpeg_file.h"
#include "scene/scene.h"
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>

namespace qxsim {
namespace {

// Turns a release into queued items and later renders each one to a JPEG file when it is fetched.
// QXRelease needs release control; it books the shot, adds an item for each selected kind and
// schedules the end of the exposure. QXGetReleasedData waits for the front item to become ready,
// takes it off the queue and makes the picture with the mutex released. Items carry the quality,
// size and blur of the moment of release, so later changes to the settings or the lens do not
// reach shots already queued.
constexpr auto kFetchTimeout = std::chrono::seconds(120);

struct PictureSize {
    int width;
    int height;
};
// The order of the tests matters: a thumbnail is 160 by 106 even for a RAW shot, and RAW ignores
// the size setting. Size 1 falls to the default, 2048 by 1360.
PictureSize pictureSize(const Item& item) {
    if (item.kind == QX_RELEASE_KIND_THUMBNAIL) {
        return {160, 106};
    }
    if (item.quality == QX_QUALITY_RAW) {
        return {3072, 2048};  // a RAW release is delivered as its full-size preview
    }
    switch (item.size) {
        case 0:
            return {3072, 2048};
        case 2:
            return {1536, 1024};
        default:
            return {2048, 1360};
    }
}
// Maps the camera's quality code to the encoder's 1..100 scale. Codes 3 and 4, for example, both
// take the default of 92.
int jpegQuality(const Item& item) {
    switch (item.quality) {
        case 1:
            return 50;
        case 2:
            return 75;
        case 5:
            return 97;
        default:
            return 92;
    }
}

// One camera setting read into one out value.
QXStatus readSetting(const char* name, QXHandle source, uint32_t* out, uint32_t Settings::*field) {
    return onSource(name, num(source), source, [&](Simulator& sim, Source&) -> QXStatus {
        if (out == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        *out = sim.settings.*field;
        return QX_OK;
    });
}

}  // namespace
}  // namespace qxsim

using qxsim::joined;
using qxsim::num;
using qxsim::onOpenSource;
using qxsim::onSource;
using qxsim::readSetting;
using qxsim::Simulator;

extern "C" {

QXSDK_API QXStatus QXEnterReleaseControl(QXHandle source, QXEventCallback callback,
                                         uint32_t context) {
    return onSource(
        "QXEnterReleaseControl",
        joined({num(source), qxsim::callbackName(reinterpret_cast<const void*>(callback)),
                num(context)}),
        source, [&](Simulator&, qxsim::Source& open) {
            open.enterReleaseControl(callback, context);
            return QX_OK;
        });
}

QXSDK_API QXStatus QXExitReleaseControl(QXHandle source) {
    return onOpenSource("QXExitReleaseControl", num(source), source,
                        [](Simulator& sim, qxsim::Source& open) {
                            open.exitReleaseControl();
                            // Shots not yet fetched are lost here. The notification wakes a fetch
                            // that is waiting for one, which then finds the queue empty and
                            // returns QX_ERR_NO_DATA.
                            open.items.clear();
                            sim.changed.notify_all();
                            return QX_OK;
                        });
}

QXSDK_API QXStatus QXSelectReleaseDataKind(QXHandle source, uint32_t kind) {
    return onSource("QXSelectReleaseDataKind", joined({num(source), num(kind)}), source,
                    [&](Simulator&, qxsim::Source& open) { return open.selectKind(kind); });
}

QXSDK_API QXStatus QXSetDeleteAfterFetch(QXHandle source, uint32_t remove) {
    return onSource("QXSetDeleteAfterFetch", joined({num(source), num(remove)}), source,
                    [&](Simulator&, qxsim::Source& open) {
                        if (remove > 1) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        open.deleteAfterFetch = remove == 1;
                        return QX_OK;
                    });
}

// Returns once the shot is booked, without waiting for the exposure; QXGetReleasedData does that
// waiting. The count tells the caller how many items the shot added: 0, 1 or 2, depending on the
// selected kinds.
QXSDK_API QXStatus QXRelease(QXHandle source, uint32_t wait, QXProgressCallback callback,
                             uint32_t context, uint32_t option, uint32_t* count) {
    const std::string arguments = joined(
        {num(source), num(wait), qxsim::callbackName(reinterpret_cast<const void*>(callback)),
         num(context), num(option)});
    return onSource(
        "QXRelease", arguments, source, [&](Simulator& sim, qxsim::Source& open) -> QXStatus {
            if (!open.releaseControl) {
                return QX_ERR_NOT_STARTED;
            }
            if (count == nullptr) {
                return QX_ERR_INVALID_PARAMETER;
            }
            // Tested before the decrement, since the unsigned counter would wrap at zero. The
            // refusals all come before this shot changes anything.
            if (sim.settings.shots == 0) {
                return QX_ERR_CARD_FULL;
            }
            --sim.settings.shots;
            // Shots are numbered from 1. The counter itself goes up only after the items are
            // built, because blurNow also adds 1 to it: with 4 shots taken, both the item and its
            // blur belong to shot 5.
            const uint32_t shot = sim.shotsTaken + 1;
            // Releases queue behind each other like a camera's buffer; each item of a shot is ready
            // once its exposure and readout are over.
            const auto duration =
                std::chrono::milliseconds(sim.latencyMs) +
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(
                    qxShutterSeconds(sim.settings.tv) * sim.exposureScale));
            // A shot starts when the one before it ends, or now if the camera is idle. Two
            // releases at time 0 that take 300 ms each are done at 300 and 600 ms.
            open.busyUntil = std::max(qxsim::Clock::now(), open.busyUntil) + duration;
            *count = 0;
            // The thumbnail goes in first, so it is also fetched first. Both items of a shot share
            // one number, by which the fetch tells whether more of the shot is left.
            for (uint32_t kind : {QX_RELEASE_KIND_THUMBNAIL, QX_RELEASE_KIND_PICTURE}) {
                if ((open.kind & kind) != 0) {
                    open.items.push_back(
                        {kind, shot, sim.settings.quality, sim.settings.size, sim.blurNow()});
                    ++*count;
                }
            }
            ++sim.shotsTaken;
            // Scheduled even when no kind was selected and no item was added. The task carries the
            // source's handle and the shot number rather than a pointer, so it does not depend on
            // the source staying open.
            sim.schedule({open.busyUntil, qxsim::TaskKind::ExposureDone, source, 0, shot});
            return QX_OK;
        });
}

QXSDK_API QXStatus QXGetReleasedData(QXHandle source, QXProgressCallback callback, uint32_t context,
                                     uint32_t option, QXReleaseRecord* release,
                                     const QXStorageRecord* storage) {
    auto& sim = Simulator::instance();
    std::unique_lock lock(sim.mutex);
    // Read before storage is checked because enter receives the path too; a null storage gives an
    // empty path, which is refused further down.
    const std::string path = storage != nullptr ? std::string(storage->path) : std::string();
    if (const QXStatus status = sim.enter(
            "QXGetReleasedData",
            joined({num(source), qxsim::callbackName(reinterpret_cast<const void*>(callback)),
                    num(context), num(option), "\"" + path + "\""}))) {
        return status;
    }
    qxsim::Source* open = nullptr;
    if (const QXStatus status = sim.usable(source, open)) {
        return status;
    }
    if (storage == nullptr || storage->kind != 0 || path.empty()) {
        return QX_ERR_INVALID_PARAMETER;
    }
    if (open->items.empty()) {
        return QX_ERR_NO_DATA;
    }
    open->items.front().claimed = true;
    if (callback != nullptr) {
        // The callback is the host's code and may call back into the SDK, whose functions take
        // this mutex, so it must not be held here.
        lock.unlock();
        callback(0, QX_OK, context);
        lock.lock();
    }
    // Wait for the exposure; the source may be closed or the camera lost meanwhile.
    const auto deadline = qxsim::Clock::now() + qxsim::kFetchTimeout;
    // Nothing learned before the callback or a wait can be relied on, so each round looks up the
    // source and the queue again. The deadline is fixed once, and early wakes do not extend it.
    for (;;) {
        if (const QXStatus status = sim.usable(source, open)) {
            return status;
        }
        if (open->items.empty()) {
            return QX_ERR_NO_DATA;
        }
        if (open->items.front().ready) {
            break;
        }
        if (sim.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            return QX_ERR_TIMEOUT;
        }
    }
    // Copied before the pop destroys the original. From here on the item is off the queue,
    // whatever becomes of its file.
    const qxsim::Item item = open->items.front();
    open->items.pop_front();
    const double blur = item.blur;
    // The shot's file leaves the card with its last item.
    const bool lastOfShot =
        std::none_of(open->items.begin(), open->items.end(),
                     [&](const qxsim::Item& other) { return other.shot == item.shot; });
    // Decided while the queue is still locked. If shot 4 has a thumbnail and a picture, fetching
    // the thumbnail finds the picture left and removes nothing; fetching the picture then removes
    // the file.
    const bool remove = open->deleteAfterFetch && lastOfShot;
    lock.unlock();

    const auto report = [&](int percent) {
        if (callback != nullptr) {
            callback(static_cast<uint32_t>(percent), QX_OK, context);
        }
    };
    const qxsim::PictureSize size = qxsim::pictureSize(item);
    // Nothing may be thrown across the C interface: a picture that cannot be made is a status.
    try {
        // Rendering fills the first half of the progress and encoding the second: 80 percent of
        // the rendering is reported as 40, and 80 percent of the encoding as 90.
        const qxsim::Picture picture = qxsim::renderScene(
            size.width, size.height, blur, [&](int percent) { report(percent / 2); });
        if (!qxsim::writeJpeg(path, picture, qxsim::jpegQuality(item),
                              [&](int percent) { report(50 + percent / 2); })) {
            return QX_ERR_FILE;
        }
    } catch (const std::exception&) {
        return QX_ERR_INTERNAL;
    }
    // Reached only once the file is written, so a failed fetch counts no deletion. The mutex is
    // taken again just for the counter.
    if (remove) {
        std::lock_guard relock(sim.mutex);
        ++sim.picturesDeleted;
    }
    // The record is optional. When given, it is cleared first and then names the kind and the shot
    // number of the item fetched.
    if (release != nullptr) {
        std::memset(release, 0, sizeof(*release));
        release->reserved[0] = item.kind;
        release->reserved[1] = item.shot;
    }
    return QX_OK;
}

QXSDK_API QXStatus QXGetImageFormatAttribute(QXHandle source, uint32_t* quality, uint32_t* size) {
    return onSource("QXGetImageFormatAttribute", num(source), source,
                    [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        if (quality == nullptr || size == nullptr) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        *quality = sim.settings.quality;
                        *size = sim.settings.size;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXSetImageFormatAttribute(QXHandle source, uint32_t quality, uint32_t size) {
    return onSource("QXSetImageFormatAttribute", joined({num(source), num(quality), num(size)}),
                    source, [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        // Accepts qualities 2 to 4 and sizes 0 to 2. Both are checked before
                        // either is stored, so a refused call leaves the format unchanged.
                        if (quality < 2 || quality > 4 || size > 2) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        sim.settings.quality = quality;
                        sim.settings.size = size;
                        return QX_OK;
                    });
}

QXSDK_API QXStatus QXGetShootingMode(QXHandle source, uint32_t* mode) {
    return readSetting("QXGetShootingMode", source, mode, &qxsim::Settings::mode);
}

QXSDK_API QXStatus QXGetTvValue(QXHandle source, uint32_t* code) {
    return readSetting("QXGetTvValue", source, code, &qxsim::Settings::tv);
}

QXSDK_API QXStatus QXSetTvValue(QXHandle source, uint32_t code) {
    return onSource("QXSetTvValue", joined({num(source), num(code)}), source,
                    [&](Simulator& sim, qxsim::Source&) -> QXStatus {
                        // Only a camera in manual exposure takes a shutter speed from the host.
                        if (!qxIsManualMode(sim.settings.mode)) {
                            return QX_ERR_WRONG_MODE;
                        }
                        // The mode is tested first, so outside manual mode even an unknown code
                        // gives QX_ERR_WRONG_MODE. A stored code sets the exposure time of later
                        // releases.
                        if (qxShutterIndex(code) < 0) {
                            return QX_ERR_INVALID_PARAMETER;
                        }
                        sim.settings.tv = code;
                        return QX_OK;
                    });
}

// Each accepted release lowers this number by one; at 0, QXRelease answers QX_ERR_CARD_FULL.
QXSDK_API QXStatus QXGetNumAvailableShot(QXHandle source, uint32_t* count) {
    return readSetting("QXGetNumAvailableShot", source, count, &qxsim::Settings::shots);
}

}  // extern "C"
