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
/* Live view and focus drive (see the optional functions below). */
#define QX_ERR_AT_LIMIT 0x0010       /* the lens stopped at the end of its travel */
#define QX_ERR_STEP_TOO_SMALL 0x0011 /* the lens cannot make a move that small */
#define QX_ERR_NOT_IN_LIVE_VIEW 0x0012
#define QX_ERR_BUFFER_TOO_SMALL 0x0013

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

/* A live frame as QXGetLiveViewFrame hands it over. */
typedef struct QXLiveFrameInfo {
    uint32_t sequence; /* 1 for the first frame after QXStartLiveView, +1 per new frame */
    uint32_t size;     /* bytes of JPEG (on QX_ERR_BUFFER_TOO_SMALL: the bytes needed) */
    uint32_t width;    /* pixels, 0 when the library does not know without decoding */
    uint32_t height;
    uint64_t timeMicroseconds; /* when it was taken, on the monotonic clock (CLOCK_MONOTONIC) */
} QXLiveFrameInfo;

/* What the focus drive can do. Steps are the lens motor's own units. */
typedef struct QXFocusDriveInfo {
    int32_t minStep;        /* the smallest move (in steps, either way) the lens makes */
    int32_t maxStep;        /* the largest move one QXDriveFocus call takes */
    uint32_t positionKnown; /* 1 when `position` holds the motor's position */
    int32_t position;       /* motor steps from the near end of travel */
} QXFocusDriveInfo;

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

/* Live view and focus drive: optional. A host looks them up at run time and offers neither
 * when a library lacks them. All of them may be called from any thread; each blocks at most as
 * stated.
 *
 * QXStartLiveView: the camera starts streaming its sensor; blocks until the first frame is in
 * (or the camera refused). Starting again while running is QX_OK. QX_ERR_NOT_SUPPORTED when the
 * camera has no live view, QX_ERR_BUSY while it cannot start now.
 *
 * QXStopLiveView: blocks until no frame is being taken any more. Stopping a stopped live view
 * is QX_OK. Closing the source (or finishing the SDK) stops it too.
 *
 * QXGetLiveViewFrame: the newest frame whose sequence is above `after`, copied as JPEG bytes
 * into `buffer`; waits at most `waitMs` for one. Frames the host did not fetch in time are
 * dropped, so the sequence may jump (the jump is the count of frames missed). QX_ERR_NO_DATA
 * when no newer frame came in time, QX_ERR_NOT_IN_LIVE_VIEW when live view is not running,
 * QX_ERR_BUFFER_TOO_SMALL (with info->size the bytes needed) when the frame does not fit,
 * QX_ERR_DEVICE_GONE when the camera went away (live view is then over; the device event
 * 0x40001 is sent once, as for any loss). The bytes are the camera's: a host must expect a
 * frame that does not decode.
 *
 * QXDriveFocus: moves the focus motor `steps` steps (negative: nearer, positive: farther) and
 * returns when the lens has stopped, with the steps the motor made in *moved (signed). The
 * camera must be in live view (QX_ERR_NOT_IN_LIVE_VIEW). QX_ERR_AT_LIMIT: the lens reached the
 * end of its travel and stopped there (*moved says how far it got); QX_ERR_STEP_TOO_SMALL:
 * |steps| is below the lens's smallest move and nothing moved; QX_ERR_INVALID_PARAMETER: |steps|
 * is above QXFocusDriveInfo.maxStep; QX_ERR_BUSY: the lens is still moving from another call.
 * A change of direction may first take up the gears' play without moving the optics. Frames
 * taken after the call returned (timeMicroseconds at or after its return) show the lens where
 * it stopped.
 *
 * QXGetFocusDriveInfo: the drive's limits and, where the camera reports it, its position.
 * QX_ERR_NOT_SUPPORTED when the camera cannot drive its lens. */
QXSDK_API QXStatus QXStartLiveView(QXHandle source);
QXSDK_API QXStatus QXStopLiveView(QXHandle source);
QXSDK_API QXStatus QXGetLiveViewFrame(QXHandle source, uint32_t after, uint32_t waitMs,
                                      void* buffer, uint32_t capacity, QXLiveFrameInfo* info);
QXSDK_API QXStatus QXDriveFocus(QXHandle source, int32_t steps, int32_t* moved);
QXSDK_API QXStatus QXGetFocusDriveInfo(QXHandle source, QXFocusDriveInfo* info);

/* Deleting fetched pictures from the camera's card: optional, looked up at run time like the
 * live-view functions; a host without it leaves the library's default.
 *
 * QXSetDeleteAfterFetch: with `remove` 1, each picture this source's QXGetReleasedData fetches
 * from now on is deleted from the card once fetched (a thumbnail and the picture of one shot are
 * one file: it goes after the last of them); with 0 every picture stays on the card. A source
 * starts with the library's default (the libgphoto2 library: QXSDK_GPHOTO2_DELETE=1 deletes; the
 * simulator keeps). QX_ERR_INVALID_PARAMETER for any other value; the setting is unchanged. */
QXSDK_API QXStatus QXSetDeleteAfterFetch(QXHandle source, uint32_t remove);

#ifdef __cplusplus
}
#endif

#endif /* QXSDK_QXSDK_H */
