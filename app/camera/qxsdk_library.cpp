/*
 * Loads the camera SDK at run time and forwards each operation to the C function of the same name.
 * An operation goes through call, which gets the address from bind and calls it with the type
 * taken from the SDK header. The first bind searches for the library, and the handle and the
 * addresses found are kept for the life of the object. If either is not found, the caller gets a
 * status instead. Nothing here locks, so binding must not happen on two threads at once.
 */
#include "camera/qxsdk_library.h"

#include "camera/sdk_search.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace sharpline {
namespace {

// The folder of the running program, where the build tree and the installed program keep their
// camera libraries.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // A failed read gives an empty folder name, which is passed on to sdkCandidates as it is.
    if (length <= 0) {
        return {};
    }
    // readlink writes no closing zero, so the length it returned sets the end of the string.
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    // The slash is kept, so a file name can be appended directly: /opt/app/bin/viewer gives
    // /opt/app/bin/.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

QxSdkLibrary::QxSdkLibrary(std::string name) : name_(std::move(name)) {}

QxSdkLibrary::~QxSdkLibrary() {
    // Unloading makes the addresses in bound_ useless, so no call may still be running on another
    // thread. FinishSDK is not called here; that is left to the owner.
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

std::vector<std::string> QxSdkLibrary::placesLooked() const {
    return sdkCandidates(name_, programFolder(), installedSdkFolder());
}

// On success `status` is left alone, so callers set it to QX_OK first. The address is untyped:
// `fn` and `symbol` must name the same function, or a later call would find the wrong one in
// bound_.
void* QxSdkLibrary::bind(Fn fn, const char* symbol, QXStatus& status) {
    if (bound_[fn] != nullptr) {
        return bound_[fn];
    }
    if (!loadTried_) {
        // Set before the search, so a failed one is not repeated at each call. A library installed
        // afterwards is found only by a new object.
        loadTried_ = true;
        for (const std::string& path : placesLooked()) {
            // RTLD_NOW resolves the library's function references at once, so a copy that lacks
            // something it needs fails here and the next place is tried. RTLD_LOCAL keeps its
            // symbols from being used by libraries loaded later.
            handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_ != nullptr) {
                break;
            }
        }
    }
    if (handle_ == nullptr) {
        status = kLibraryNotFound;
        return nullptr;
    }
    // A missing symbol leaves null in the table, so it is looked up again at the next call. The
    // library stays loaded, and its other functions still work.
    bound_[fn] = dlsym(handle_, symbol);
    if (bound_[fn] == nullptr) {
        status = kFunctionNotFound;
    }
    return bound_[fn];
}

// Each operation names its C function once: the type comes from the SDK header.
#define QX_FORWARD(fn, ...) call<decltype(&::QX##fn)>(k##fn, "QX" #fn, __VA_ARGS__)

// The macro turns this into call<decltype(&::QXStartSDK)>(kStartSDK, "QXStartSDK", version,
// option). A new operation therefore needs the same name in the SDK header, in Fn and in the
// library.
QXStatus QxSdkLibrary::StartSDK(const QXVersionRecord* version, uint32_t option) {
    return QX_FORWARD(StartSDK, version, option);
}
// Written out because the macro expects arguments after the name; with none, a stray comma would
// be left in the call.
QXStatus QxSdkLibrary::FinishSDK() {
    return call<decltype(&::QXFinishSDK)>(kFinishSDK, "QXFinishSDK");
}
QXStatus QxSdkLibrary::EnumDeviceReset(uint32_t kind, QXHandle* enumeration) {
    return QX_FORWARD(EnumDeviceReset, kind, enumeration);
}
QXStatus QxSdkLibrary::GetDeviceCount(QXHandle enumeration, uint32_t* count) {
    return QX_FORWARD(GetDeviceCount, enumeration, count);
}
QXStatus QxSdkLibrary::EnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device) {
    return QX_FORWARD(EnumDeviceNext, enumeration, device);
}
QXStatus QxSdkLibrary::EnumDeviceRelease(QXHandle enumeration) {
    return QX_FORWARD(EnumDeviceRelease, enumeration);
}
QXStatus QxSdkLibrary::OpenSource(const QXDeviceRecord* device, QXHandle* source) {
    return QX_FORWARD(OpenSource, device, source);
}
QXStatus QxSdkLibrary::CloseSource(QXHandle source) {
    return QX_FORWARD(CloseSource, source);
}
// Callback and context are passed on and not kept here, so the caller must keep what they refer to
// alive while registered. The context has 32 bits, too few for a pointer in a 64-bit program.
QXStatus QxSdkLibrary::RegisterEventCallbackFunction(QXHandle source, QXEventCallback callback,
                                                     uint32_t context, QXHandle* registration) {
    return QX_FORWARD(RegisterEventCallbackFunction, source, callback, context, registration);
}
QXStatus QxSdkLibrary::UnregisterEventCallbackFunction(QXHandle source, QXHandle registration) {
    return QX_FORWARD(UnregisterEventCallbackFunction, source, registration);
}
QXStatus QxSdkLibrary::LockUI(QXHandle source) {
    return QX_FORWARD(LockUI, source);
}
QXStatus QxSdkLibrary::UnlockUI(QXHandle source) {
    return QX_FORWARD(UnlockUI, source);
}
QXStatus QxSdkLibrary::EnumVolumeReset(QXHandle source, QXHandle* enumeration) {
    return QX_FORWARD(EnumVolumeReset, source, enumeration);
}
QXStatus QxSdkLibrary::EnumVolumeNext(QXHandle enumeration, QXHandle* volume) {
    return QX_FORWARD(EnumVolumeNext, enumeration, volume);
}
QXStatus QxSdkLibrary::GetVolumeInfo(QXHandle volume, QXVolumeRecord* record) {
    return QX_FORWARD(GetVolumeInfo, volume, record);
}
QXStatus QxSdkLibrary::EnumVolumeRelease(QXHandle enumeration) {
    return QX_FORWARD(EnumVolumeRelease, enumeration);
}
QXStatus QxSdkLibrary::EnterReleaseControl(QXHandle source, QXEventCallback callback,
                                           uint32_t context) {
    return QX_FORWARD(EnterReleaseControl, source, callback, context);
}
QXStatus QxSdkLibrary::ExitReleaseControl(QXHandle source) {
    return QX_FORWARD(ExitReleaseControl, source);
}
QXStatus QxSdkLibrary::SelectReleaseDataKind(QXHandle source, uint32_t kind) {
    return QX_FORWARD(SelectReleaseDataKind, source, kind);
}
QXStatus QxSdkLibrary::Release(QXHandle source, uint32_t wait, QXProgressCallback callback,
                               uint32_t context, uint32_t option, uint32_t* count) {
    return QX_FORWARD(Release, source, wait, callback, context, option, count);
}
QXStatus QxSdkLibrary::GetReleasedData(QXHandle source, QXProgressCallback callback,
                                       uint32_t context, uint32_t option, QXReleaseRecord* release,
                                       const QXStorageRecord* storage) {
    return QX_FORWARD(GetReleasedData, source, callback, context, option, release, storage);
}
QXStatus QxSdkLibrary::GetImageFormatAttribute(QXHandle source, uint32_t* quality, uint32_t* size) {
    return QX_FORWARD(GetImageFormatAttribute, source, quality, size);
}
QXStatus QxSdkLibrary::SetImageFormatAttribute(QXHandle source, uint32_t quality, uint32_t size) {
    return QX_FORWARD(SetImageFormatAttribute, source, quality, size);
}
QXStatus QxSdkLibrary::GetShootingMode(QXHandle source, uint32_t* mode) {
    return QX_FORWARD(GetShootingMode, source, mode);
}
QXStatus QxSdkLibrary::GetTvValue(QXHandle source, uint32_t* code) {
    return QX_FORWARD(GetTvValue, source, code);
}
QXStatus QxSdkLibrary::SetTvValue(QXHandle source, uint32_t code) {
    return QX_FORWARD(SetTvValue, source, code);
}
QXStatus QxSdkLibrary::GetNumAvailableShot(QXHandle source, uint32_t* count) {
    return QX_FORWARD(GetNumAvailableShot, source, count);
}

// With a library that lacks this function only this call fails, with kFunctionNotFound;
// hasLiveView tells beforehand.
QXStatus QxSdkLibrary::StartLiveView(QXHandle source) {
    return QX_FORWARD(StartLiveView, source);
}
QXStatus QxSdkLibrary::StopLiveView(QXHandle source) {
    return QX_FORWARD(StopLiveView, source);
}
// LiveViewControl's feed calls this from its own thread. Once hasLiveView has succeeded the
// address is in bound_, and bind only reads it. `capacity` must be the number of bytes really
// available at `buffer`.
QXStatus QxSdkLibrary::GetLiveViewFrame(QXHandle source, uint32_t after, uint32_t waitMs,
                                        void* buffer, uint32_t capacity, QXLiveFrameInfo* info) {
    return QX_FORWARD(GetLiveViewFrame, source, after, waitMs, buffer, capacity, info);
}
QXStatus QxSdkLibrary::DriveFocus(QXHandle source, int32_t steps, int32_t* moved) {
    return QX_FORWARD(DriveFocus, source, steps, moved);
}
QXStatus QxSdkLibrary::GetFocusDriveInfo(QXHandle source, QXFocusDriveInfo* info) {
    return QX_FORWARD(GetFocusDriveInfo, source, info);
}

QXStatus QxSdkLibrary::SetDeleteAfterFetch(QXHandle source, uint32_t remove) {
    return QX_FORWARD(SetDeleteAfterFetch, source, remove);
}

#undef QX_FORWARD

// True only if the three functions are all there; the search stops at the first one missing. The
// status is dropped, so false does not say whether the library or a function is missing;
// libraryMissing does.
bool QxSdkLibrary::hasLiveView() {
    QXStatus status = QX_OK;
    return bind(kStartLiveView, "QXStartLiveView", status) != nullptr &&
           bind(kStopLiveView, "QXStopLiveView", status) != nullptr &&
           bind(kGetLiveViewFrame, "QXGetLiveViewFrame", status) != nullptr;
}

// Both are needed, because LiveViewControl::step asks for the drive's info after each move.
bool QxSdkLibrary::hasFocusDrive() {
    QXStatus status = QX_OK;
    return bind(kDriveFocus, "QXDriveFocus", status) != nullptr &&
           bind(kGetFocusDriveInfo, "QXGetFocusDriveInfo", status) != nullptr;
}

// Checked apart from the others, as a library may have one optional group without another. Like
// them, it may trigger the first load.
bool QxSdkLibrary::hasDeleteAfterFetch() {
    QXStatus status = QX_OK;
    return bind(kSetDeleteAfterFetch, "QXSetDeleteAfterFetch", status) != nullptr;
}

}  // namespace sharpline
