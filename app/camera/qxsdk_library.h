#pragma once

#include <qxsdk/qxsdk.h>

#include <array>
#include <string>
#include <vector>

namespace sharpline {

// Statuses of the binding itself, returned by any operation it cannot reach.
inline constexpr QXStatus kLibraryNotFound = 0x7E;
inline constexpr QXStatus kFunctionNotFound = 0x7F;

// The camera SDK, loaded by name at run time; each function is bound at its first call.
// A missing library or function gives a failure status, never a crash.
class QxSdkLibrary {
  public:
    // `name` is looked up beside the program first, then in the installed program's private
    // library folder, then on the normal library path (see sdkCandidates).
    explicit QxSdkLibrary(std::string name = "libQXSDK.so");
    ~QxSdkLibrary();
    QxSdkLibrary(const QxSdkLibrary&) = delete;
    QxSdkLibrary& operator=(const QxSdkLibrary&) = delete;

    QXStatus StartSDK(const QXVersionRecord* version, uint32_t option);
    QXStatus FinishSDK();
    QXStatus EnumDeviceReset(uint32_t kind, QXHandle* enumeration);
    QXStatus GetDeviceCount(QXHandle enumeration, uint32_t* count);
    QXStatus EnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device);
    QXStatus EnumDeviceRelease(QXHandle enumeration);
    QXStatus OpenSource(const QXDeviceRecord* device, QXHandle* source);
    QXStatus CloseSource(QXHandle source);
    QXStatus RegisterEventCallbackFunction(QXHandle source, QXEventCallback callback,
                                           uint32_t context, QXHandle* registration);
    QXStatus UnregisterEventCallbackFunction(QXHandle source, QXHandle registration);
    QXStatus LockUI(QXHandle source);
    QXStatus UnlockUI(QXHandle source);
    QXStatus EnumVolumeReset(QXHandle source, QXHandle* enumeration);
    QXStatus EnumVolumeNext(QXHandle enumeration, QXHandle* volume);
    QXStatus GetVolumeInfo(QXHandle volume, QXVolumeRecord* record);
    QXStatus EnumVolumeRelease(QXHandle enumeration);
    QXStatus EnterReleaseControl(QXHandle source, QXEventCallback callback, uint32_t context);
    QXStatus ExitReleaseControl(QXHandle source);
    QXStatus SelectReleaseDataKind(QXHandle source, uint32_t kind);
    QXStatus Release(QXHandle source, uint32_t wait, QXProgressCallback callback, uint32_t context,
                     uint32_t option, uint32_t* count);
    QXStatus GetReleasedData(QXHandle source, QXProgressCallback callback, uint32_t context,
                             uint32_t option, QXReleaseRecord* release,
                             const QXStorageRecord* storage);
    QXStatus GetImageFormatAttribute(QXHandle source, uint32_t* quality, uint32_t* size);
    QXStatus SetImageFormatAttribute(QXHandle source, uint32_t quality, uint32_t size);
    QXStatus GetShootingMode(QXHandle source, uint32_t* mode);
    QXStatus GetTvValue(QXHandle source, uint32_t* code);
    QXStatus SetTvValue(QXHandle source, uint32_t code);
    QXStatus GetNumAvailableShot(QXHandle source, uint32_t* count);
    // Live view and focus drive: optional, see hasLiveView and hasFocusDrive.
    QXStatus StartLiveView(QXHandle source);
    QXStatus StopLiveView(QXHandle source);
    QXStatus GetLiveViewFrame(QXHandle source, uint32_t after, uint32_t waitMs, void* buffer,
                              uint32_t capacity, QXLiveFrameInfo* info);
    QXStatus DriveFocus(QXHandle source, int32_t steps, int32_t* moved);
    QXStatus GetFocusDriveInfo(QXHandle source, QXFocusDriveInfo* info);
    // Deleting from the card: optional, see hasDeleteAfterFetch.
    QXStatus SetDeleteAfterFetch(QXHandle source, uint32_t remove);

    // Whether the library has the live-view functions, and the focus-drive ones (loading it if
    // it is not loaded yet). A library without them still works for everything else.
    bool hasLiveView();
    bool hasFocusDrive();
    bool hasDeleteAfterFetch();

    const std::string& name() const { return name_; }
    // Where the library is looked for, in order (see sdkCandidates).
    std::vector<std::string> placesLooked() const;

    // Set once a load was tried and failed (the failure is not retried).
    bool libraryMissing() const { return loadTried_ && handle_ == nullptr; }

  private:
    enum Fn : int {
        kStartSDK,
        kFinishSDK,
        kEnumDeviceReset,
        kGetDeviceCount,
        kEnumDeviceNext,
        kEnumDeviceRelease,
        kOpenSource,
        kCloseSource,
        kRegisterEventCallbackFunction,
        kUnregisterEventCallbackFunction,
        kLockUI,
        kUnlockUI,
        kEnumVolumeReset,
        kEnumVolumeNext,
        kGetVolumeInfo,
        kEnumVolumeRelease,
        kEnterReleaseControl,
        kExitReleaseControl,
        kSelectReleaseDataKind,
        kRelease,
        kGetReleasedData,
        kGetImageFormatAttribute,
        kSetImageFormatAttribute,
        kGetShootingMode,
        kGetTvValue,
        kSetTvValue,
        kGetNumAvailableShot,
        kStartLiveView,
        kStopLiveView,
        kGetLiveViewFrame,
        kDriveFocus,
        kGetFocusDriveInfo,
        kSetDeleteAfterFetch,
        kFunctionCount
    };

    // Returns the bound address of `symbol`, or null with `status` set to the reason.
    void* bind(Fn fn, const char* symbol, QXStatus& status);

    template <typename Proc, typename... Args>
    QXStatus call(Fn fn, const char* symbol, Args... args) {
        QXStatus status = QX_OK;
        void* address = bind(fn, symbol, status);
        if (address == nullptr) {
            return status;
        }
        return reinterpret_cast<Proc>(address)(args...);
    }

    std::string name_;
    void* handle_ = nullptr;
    bool loadTried_ = false;
    std::array<void*, kFunctionCount> bound_{};
};

}  // namespace sharpline
