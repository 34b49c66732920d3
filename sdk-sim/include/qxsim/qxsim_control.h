/* Control interface of the simulated camera SDK, for tests. Not part of QXSDK. */
#ifndef QXSIM_QXSIM_CONTROL_H
#define QXSIM_QXSIM_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "qxsdk/qxsdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the defaults: one camera of type 2 named "Kelvo Simulated DSLR", Manual mode,
 * LARGE/FINE, shutter code 56, 999 shots, one volume, no failures, empty call log, SDK not
 * started, default timing. Stops the event thread and forgets every handle. */
QXSDK_API void qxsimReset(void);

/* The attached cameras; `names` may be null (default names) or hold `count` names. */
QXSDK_API void qxsimSetCameras(uint32_t count, const uint32_t* types, const char* const* names);

/* The camera's state as its dials and menus would set it; any values, also ones the SDK's
 * setters refuse. */
QXSDK_API void qxsimSetShootingMode(uint32_t mode);
QXSDK_API void qxsimSetImageFormat(uint32_t quality, uint32_t size);
QXSDK_API void qxsimSetTvValue(uint32_t code);
QXSDK_API void qxsimSetAvailableShots(uint32_t count);
QXSDK_API uint32_t qxsimAvailableShots(void);

/* Volumes walked by QXEnumVolumeNext, each with its 64-bit capacity. */
QXSDK_API void qxsimSetVolumes(uint32_t count, const uint64_t* capacities);

/* Makes the function called `name` return `status` after `skip` good calls, for `times`
 * calls (times < 0: every call from then on). Replaces an earlier setting for that name. */
QXSDK_API void qxsimFailFunction(const char* name, QXStatus status, uint32_t skip, int32_t times);
QXSDK_API void qxsimClearFailures(void);

/* Delivers an event from the SDK's event thread to the registered callbacks of every open
 * source. For release event 29, `count` is passed as the 32-bit data. */
QXSDK_API void qxsimDeliverReleaseEvent(uint32_t code, uint32_t count);
QXSDK_API void qxsimDeliverDeviceEvent(uint32_t code);

/* Unplugs camera `index` (0-based): it leaves the device list, its open sources get the device
 * event 0x40001 and their operations fail with QX_ERR_DEVICE_GONE (closing still works). */
QXSDK_API void qxsimLoseCamera(uint32_t index);

/* A release takes latencyMs + exposure seconds * 1000 * exposureScale milliseconds. */
QXSDK_API void qxsimSetTiming(double exposureScale, uint32_t latencyMs);

/* Seeds the focus sweep: successive shots are rendered with a defocus blur that follows it. */
QXSDK_API void qxsimSetFocusSeed(uint32_t seed);
/* The defocus blur radius, in pixels of the large picture, of the shot with the given number
 * (shots count from 1 after a reset). */
QXSDK_API double qxsimFocusBlurRadius(uint32_t shot);

/* Puts a focus motor on the lens: motor and optics at `position` (0..travel), sharpest at
 * `bestPosition`, a defocus blur of `blurPerStep` pixels of the large picture per step away from
 * it, and `backlash` steps of play taken up on each change of direction. Until this is called,
 * shots follow the seeded focus sweep and the lens cannot be driven. */
QXSDK_API void qxsimSetFocusMotor(int32_t position, int32_t bestPosition, int32_t travel,
                                  double blurPerStep, int32_t backlash);
/* The smallest and largest move of the motor (defaults 1 and 5000) and the time a move takes:
 * settleMs plus msPerStep per step made (defaults 2 ms and 0.2 ms). */
QXSDK_API void qxsimSetFocusDrive(int32_t minStep, int32_t maxStep, double msPerStep,
                                  double settleMs);
/* The optical position (where the optics are, after any play in the gears). */
QXSDK_API int32_t qxsimFocusPosition(void);
/* The defocus blur radius, in pixels of the large picture, of a shot released now. */
QXSDK_API double qxsimBlurRadiusNow(void);
/* Live frames per second while live view runs (default 30). */
QXSDK_API void qxsimSetLiveViewRate(double framesPerSecond);
/* Live frames taken since the last reset. */
QXSDK_API uint32_t qxsimLiveFramesTaken(void);
/* Pictures deleted from the card after their fetch (QXSetDeleteAfterFetch) since the last
 * reset. */
QXSDK_API uint32_t qxsimPicturesDeleted(void);

/* The calls made so far, one per line: "QXName(arg,arg)". Copies at most capacity - 1 bytes
 * and a NUL; returns the full length without the NUL. */
QXSDK_API size_t qxsimCallLog(char* buffer, size_t capacity);
QXSDK_API void qxsimClearCallLog(void);
/* How many SDK calls came from the thread that asks, since the last reset. */
QXSDK_API uint32_t qxsimCallsFromThisThread(void);

/* Released items not yet fetched, over all sources. */
QXSDK_API uint32_t qxsimPendingItems(void);

#ifdef __cplusplus
}
#endif

#endif /* QXSIM_QXSIM_CONTROL_H */
