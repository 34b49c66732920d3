/* QXSDK vocabulary: the codes the interface's numbers stand for, shared by every camera library
 * and by Sharpline, so that no two of them can disagree about a code.
 */
#ifndef QXSDK_QXSDK_VOCABULARY_H
#define QXSDK_QXSDK_VOCABULARY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Device types: only a camera is opened. */
#define QX_DEVICE_TYPE_CAMERA 2u
/* The device event of a camera that went away (class QX_DEVICE_EVENT_GONE). */
#define QX_DEVICE_EVENT_CAMERA_GONE 0x40001u

/* Image quality codes. */
#define QX_QUALITY_ECONOMY 1u
#define QX_QUALITY_NORMAL 2u
#define QX_QUALITY_FINE 3u
#define QX_QUALITY_RAW 4u
#define QX_QUALITY_SUPERFINE 5u

/* Image size codes. */
#define QX_SIZE_LARGE 0u
#define QX_SIZE_MEDIUM 1u
#define QX_SIZE_SMALL 2u
#define QX_SIZE_MEDIUM1 5u
#define QX_SIZE_MEDIUM2 6u

/* Shooting modes; the scene modes 102..114 are named by the host only. */
#define QX_MODE_AUTO 0u
#define QX_MODE_PROGRAM 1u
#define QX_MODE_TV 2u
#define QX_MODE_AV 3u
#define QX_MODE_MANUAL 4u
#define QX_MODE_A_DEP 5u
#define QX_MODE_M_DEP 6u
#define QX_MODE_BULB 7u
#define QX_MODE_MANUAL2 101u

/* Both manual modes take a shutter speed from the host. */
static inline int qxIsManualMode(uint32_t mode) {
    return mode == QX_MODE_MANUAL || mode == QX_MODE_MANUAL2;
}

/* Shutter codes run 16, 20, ... 152: code 16 + 4i is the i-th time of the table below, from
 * 30 s down to 1/4000 s in steps of about half a stop. */
#define QX_SHUTTER_CODE_FIRST 16u
#define QX_SHUTTER_CODE_STEP 4u
#define QX_SHUTTER_CODE_COUNT 35u

/* The place of a shutter code in the table, or -1 for a code that is none. */
static inline int qxShutterIndex(uint32_t code) {
    if (code < QX_SHUTTER_CODE_FIRST ||
        (code - QX_SHUTTER_CODE_FIRST) % QX_SHUTTER_CODE_STEP != 0) {
        return -1;
    }
    const uint32_t index = (code - QX_SHUTTER_CODE_FIRST) / QX_SHUTTER_CODE_STEP;
    return index < QX_SHUTTER_CODE_COUNT ? (int)index : -1;
}

/* The code of table place `index` (0 .. QX_SHUTTER_CODE_COUNT - 1). */
static inline uint32_t qxShutterCode(uint32_t index) {
    return QX_SHUTTER_CODE_FIRST + QX_SHUTTER_CODE_STEP * index;
}

/* The exposure time of a shutter code in seconds; 1/60 s for a code that is none, which is what
 * a camera does with a value it does not know. */
static inline double qxShutterSeconds(uint32_t code) {
    static const double seconds[QX_SHUTTER_CODE_COUNT] = {
        30,        20,        15,         10,         8,          6,          4,
        3,         2,         1.5,        1,          0.7,        0.5,        0.3,
        1.0 / 4,   1.0 / 6,   1.0 / 8,    1.0 / 10,   1.0 / 15,   1.0 / 20,   1.0 / 30,
        1.0 / 45,  1.0 / 60,  1.0 / 90,   1.0 / 125,  1.0 / 180,  1.0 / 250,  1.0 / 350,
        1.0 / 500, 1.0 / 750, 1.0 / 1000, 1.0 / 1500, 1.0 / 2000, 1.0 / 3000, 1.0 / 4000};
    const int index = qxShutterIndex(code);
    return index < 0 ? 1.0 / 60 : seconds[index];
}

#ifdef __cplusplus
}
#endif

#endif /* QXSDK_QXSDK_VOCABULARY_H */
