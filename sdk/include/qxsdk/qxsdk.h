/* QXSDK: the camera SDK interface as Sharpline uses it.
 *
 * Every function returns a 32-bit status, 0 = success; the low 16 bits give the error kind.
 * Handles, codes and counts are 32-bit. All records are packed little-endian layouts.
 */
#ifndef QXSDK_QXSDK_H
#define QXSDK_QXSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QXSDK_BUILDING)
#define QXSDK_API __attribute__((visibility("default")))
#else
#define QXSDK_API
#endif

typedef int32_t QXStatus;
typedef uint32_t QXHandle;

/* Error kinds (status & 0xFFFF). */
#define QX_OK 0
#define QX_ERR_INTERNAL 0x0001
#define QX_ERR_INVALID_PARAMETER 0x0002
#define QX_ERR_INVALID_HANDLE 0x0003
#define QX_ERR_NO_DATA 0x0005
#define QX_ERR_NOT_SUPPORTED 0x0007
#define QX_ERR_BUSY 0x0008
#define QX_ERR_DEVICE_GONE 0x0009
#define QX_ERR_NOT_STARTED 0x000B
#define QX_ERR_WRONG_MODE 0x000C
#define QX_ERR_FILE 0x000D
#define QX_ERR_TIMEOUT 0x000E
#define QX_ERR_CARD_FULL 0x000F

#define QX_ERROR_KIND(status) ((uint32_t)(status)&0xFFFFu)

/* Device-event classes ((code & 0xF0000)) and release events. */
#define QX_DEVICE_EVENT_CLASS_MASK 0xF0000u
#define QX_DEVICE_EVENT_GONE 0x40000u
#define QX_RELEASE_EVENT_STATE_CHANGED 27u
#define QX_RELEASE_EVENT_DATA_READY 29u
#define QX_RELEASE_EVENT_RELEASE_REQUEST 30u

/* Release data kinds. */
#define QX_RELEASE_KIND_THUMBNAIL 1u
#define QX_RELEASE_KIND_PICTURE 2u

#pragma pack(push, 1)

typedef struct QXVersionRecord {
    uint16_t size;    /* 40 */
    uint16_t version; /* 6 */
    uint16_t reserved1;
    uint16_t reserved2;
    uint8_t reserved[32];
} QXVersionRecord;

typedef struct QXDeviceRecord {
    uint32_t deviceType; /* only type 2 is opened */
    uint32_t reserved1;
    char name[64];
    uint8_t reserved[796];
} QXDeviceRecord;

typedef struct QXVolumeRecord {
    uint32_t kind;
    uint32_t reserved1;
    uint64_t capacity; /* non-zero for a volume that can take pictures */
    uint64_t reserved2;
    char name[64];
} QXVolumeRecord;

typedef struct QXReleaseRecord {
    uint32_t reserved[5];
} QXReleaseRecord;

/* Storage record: a 32-bit 0, then the target file path, NUL-terminated. */
typedef struct QXStorageRecord {
    uint32_t kind;
    char path[1];
} QXStorageRecord;

#pragma pack(pop)

/* Device and release events: (event code, data, data size, context); return 0. */
typedef QXStatus (*QXEventCallback)(uint32_t code, const void* data, uint32_t size,
                                    uint32_t context);
/* Transfer progress: (progress in percent, status, context); return 0 to go on. */
typedef QXStatus (*QXProgressCallback)(uint32_t progress, QXStatus status, uint32_t context);

QXSDK_API QXStatus QXStartSDK(const QXVersionRecord* version, uint32_t option);
QXSDK_API QXStatus QXFinishSDK(void);

QXSDK_API QXStatus QXEnumDeviceReset(uint32_t kind, QXHandle* enumeration);
QXSDK_API QXStatus QXGetDeviceCount(QXHandle enumeration, uint32_t* count);
QXSDK_API QXStatus QXEnumDeviceNext(QXHandle enumeration, QXDeviceRecord* device);
QXSDK_API QXStatus QXEnumDeviceRelease(QXHandle enumeration);

QXSDK_API QXStatus QXOpenSource(const QXDeviceRecord* device, QXHandle* source);
QXSDK_API QXStatus QXCloseSource(QXHandle source);

QXSDK_API QXStatus QXRegisterEventCallbackFunction(QXHandle source, QXEventCallback callback,
                                                   uint32_t context, QXHandle* registration);
QXSDK_API QXStatus QXUnregisterEventCallbackFunction(QXHandle source, QXHandle registration);

QXSDK_API QXStatus QXLockUI(QXHandle source);
QXSDK_API QXStatus QXUnlockUI(QXHandle source);

QXSDK_API QXStatus QXEnumVolumeReset(QXHandle source, QXHandle* enumeration);
QXSDK_API QXStatus QXEnumVolumeNext(QXHandle enumeration, QXHandle* volume);
QXSDK_API QXStatus QXGetVolumeInfo(QXHandle volume, QXVolumeRecord* record);
QXSDK_API QXStatus QXEnumVolumeRelease(QXHandle enumeration);

QXSDK_API QXStatus QXEnterReleaseControl(QXHandle source, QXEventCallback callback,
                                         uint32_t context);
QXSDK_API QXStatus QXExitReleaseControl(QXHandle source);
QXSDK_API QXStatus QXSelectReleaseDataKind(QXHandle source, uint32_t kind);
QXSDK_API QXStatus QXRelease(QXHandle source, uint32_t wait, QXProgressCallback callback,
                             uint32_t context, uint32_t option, uint32_t* count);
QXSDK_API QXStatus QXGetReleasedData(QXHandle source, QXProgressCallback callback, uint32_t context,
                                     uint32_t option, QXReleaseRecord* release,
                                     const QXStorageRecord* storage);

QXSDK_API QXStatus QXGetImageFormatAttribute(QXHandle source, uint32_t* quality, uint32_t* size);
QXSDK_API QXStatus QXSetImageFormatAttribute(QXHandle source, uint32_t quality, uint32_t size);
QXSDK_API QXStatus QXGetShootingMode(QXHandle source, uint32_t* mode);
QXSDK_API QXStatus QXGetTvValue(QXHandle source, uint32_t* code);
QXSDK_API QXStatus QXSetTvValue(QXHandle source, uint32_t code);
QXSDK_API QXStatus QXGetNumAvailableShot(QXHandle source, uint32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* QXSDK_QXSDK_H */
