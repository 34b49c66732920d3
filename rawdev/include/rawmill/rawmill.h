/* Rawmill: develops one camera RAW picture into RGB through one export. Plain C. */
#ifndef RAWMILL_RAWMILL_H
#define RAWMILL_RAWMILL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define RAWMILL_EXPORT __declspec(dllexport)
#else
#define RAWMILL_EXPORT __attribute__((visibility("default")))
#endif

/* Open modes (low 16 bits significant). */
#define OPEN_READ 1u
#define OPEN_UPDATE 2u
#define OPEN_CREATE 3u

/* Seek origins (low 16 bits significant); stdio already owns the name SEEK_END. */
#define SEEK_START 1u
#define SEEK_CURRENT 2u
#define SEEK_FROM_END 3u

/* Development modes. */
#define DEVELOP_FULL 0u
#define DEVELOP_QUICK 32u
#define DEVELOP_SMALL 256u
#define DEVELOP_THUMBNAIL 512u

/* Picture types (only the low byte is examined). */
#define OUTPUT_RGB8 4
#define OUTPUT_RGB16 7

/* Progress modes of a destination. */
#define PROGRESS_NONE 1u
#define PROGRESS_INTERMEDIATE 3u

/* An option value to be taken from the camera's own setting. */
#define AS_SHOT 0xFFF6u

/* Result codes. Codes of the caller's stream functions pass through unchanged. */
#define RESULT_OK 0
#define RESULT_BAD_TUNING 1
#define RESULT_BAD_DATA 2
#define RESULT_NO_MEMORY 3
#define RESULT_BAD_MODE 7
#define RESULT_NOT_PRIMED 8
#define RESULT_IO_FAILURE 32
#define RESULT_FILE_OPEN 35
#define RESULT_FILE_SEEK 37
#define RESULT_FILE_TELL 38
#define RESULT_FILE_READ 39
#define RESULT_FILE_WRITE 40
#define RESULT_NOT_OWNED 64
#define RESULT_BAD_PARAMETER 96
#define RESULT_MISSING 98
#define RESULT_STOPPED 131
#define RESULT_BAD_FORMAT 0x400002C
#define RESULT_DIRECTORY_TOO_LARGE 0x400002D
#define RESULT_READER_NO_MEMORY 0x4000003

/* Every function stores 0 through `result` on success and a non-zero code on failure. */
typedef struct StreamInterface {
    void* context;
    uint8_t kind1;
    uint8_t kind2;
    uint16_t progressMode;
    void (*open)(void* context, uint32_t mode, int32_t* result);
    void (*close)(void* context, int32_t* result);
    void (*read)(void* context, void* buffer, uint32_t* count, int32_t* result);
    void (*write)(void* context, const void* buffer, uint32_t* count, int32_t* result);
    uint32_t (*seek)(void* context, uint32_t origin, int32_t offset, int32_t* result);
    uint32_t (*tell)(void* context, int32_t* result);
    void (*progress)(void* context, int32_t percent, int32_t* result);
} StreamInterface;

#if UINTPTR_MAX == 0xFFFFFFFFu
_Static_assert(sizeof(StreamInterface) == 36, "StreamInterface is 36 bytes on 32-bit");
#endif

/* The caller's option record: 290 bytes, packed, little-endian. */
#pragma pack(push, 1)
typedef struct DevelopParams {
    uint16_t reserved0;
    uint16_t optionsValid;
    uint16_t reserved4;
    uint16_t processingMode;
    uint16_t toneLevel;
    uint16_t colourLevel;
    uint16_t sharpnessLevel;
    uint16_t hueLevel;
    uint16_t colourSpaceSelect;
    uint16_t medianSelect;
    uint16_t exposureShift;
    uint8_t reserved22[24];
    uint16_t whiteBalanceMode;
    uint16_t reserved48;
    int32_t greyPointX;
    int32_t greyPointY;
    uint16_t gainsValid;
    uint8_t reserved60[4];
    int32_t whiteBalanceGains[4];
    uint8_t reserved80[18];
    int32_t customTemperature;
    uint8_t reserved102[188];
} DevelopParams;
#pragma pack(pop)

typedef int32_t (*StatusQuery)(int32_t statusContext);

/* Develops the RAW picture of `source` into `destination`; returns a result code. */
RAWMILL_EXPORT int32_t Pixora_DevelopV27(StreamInterface* source, uint32_t mode, int32_t reserved,
                                         int32_t pictureType, DevelopParams* params,
                                         StreamInterface* destination, StatusQuery statusQuery,
                                         int32_t statusContext);

#ifdef __cplusplus
}

static_assert(sizeof(DevelopParams) == 290);
static_assert(offsetof(DevelopParams, optionsValid) == 2);
static_assert(offsetof(DevelopParams, processingMode) == 6);
static_assert(offsetof(DevelopParams, colourSpaceSelect) == 16);
static_assert(offsetof(DevelopParams, medianSelect) == 18);
static_assert(offsetof(DevelopParams, exposureShift) == 20);
static_assert(offsetof(DevelopParams, whiteBalanceMode) == 46);
static_assert(offsetof(DevelopParams, greyPointX) == 50);
static_assert(offsetof(DevelopParams, greyPointY) == 54);
static_assert(offsetof(DevelopParams, gainsValid) == 58);
static_assert(offsetof(DevelopParams, whiteBalanceGains) == 64);
static_assert(offsetof(DevelopParams, customTemperature) == 98);
#endif

#endif /* RAWMILL_RAWMILL_H */
