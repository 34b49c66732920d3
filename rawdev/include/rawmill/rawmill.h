/* Rawmill: develops camera RAW pictures into RGB. Plain C.
 *
 * Two ways in: the original export Pixora_DevelopV27, and the rawmill_ functions beside it, which
 * take their per-call options in records versioned by a leading size field (set it to the
 * record's sizeof; later versions add fields at the end, and a size the library does not know is
 * refused with RAWMILL_RESULT_BAD_STRUCT_SIZE).
 *
 * Every function here is reentrant: each call keeps its options, its derived parameters and its
 * tables to itself, so any number of threads may develop, query and decode different pictures at
 * once. One stream must not be used by two calls at the same time. A call invokes the caller's
 * stream functions and status query only on the thread that made the call, in order. */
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
#define RAWMILL_OPEN_READ 1u
#define RAWMILL_OPEN_UPDATE 2u
#define RAWMILL_OPEN_CREATE 3u

/* Seek origins (low 16 bits significant). */
#define RAWMILL_SEEK_START 1u
#define RAWMILL_SEEK_CURRENT 2u
#define RAWMILL_SEEK_FROM_END 3u

/* Development modes. */
#define RAWMILL_DEVELOP_FULL 0u
#define RAWMILL_DEVELOP_QUICK 32u
#define RAWMILL_DEVELOP_SMALL 256u
#define RAWMILL_DEVELOP_THUMBNAIL 512u

/* Picture types (Pixora_DevelopV27 examines only the low byte; rawmill_ calls take them exact). */
#define RAWMILL_OUTPUT_RGB8 4
#define RAWMILL_OUTPUT_RGB16 7

/* Progress modes of a destination. */
#define RAWMILL_PROGRESS_NONE 1u
#define RAWMILL_PROGRESS_INTERMEDIATE 3u

/* An option value to be taken from the camera's own setting. */
#define RAWMILL_AS_SHOT 0xFFF6u

/* Result codes. Codes of the caller's stream functions pass through unchanged. */
#define RAWMILL_RESULT_OK 0
#define RAWMILL_RESULT_BAD_TUNING 1
#define RAWMILL_RESULT_BAD_DATA 2
#define RAWMILL_RESULT_NO_MEMORY 3
#define RAWMILL_RESULT_BAD_MODE 7
#define RAWMILL_RESULT_NOT_PRIMED 8
#define RAWMILL_RESULT_IO_FAILURE 32
#define RAWMILL_RESULT_FILE_OPEN 35
#define RAWMILL_RESULT_FILE_SEEK 37
#define RAWMILL_RESULT_FILE_TELL 38
#define RAWMILL_RESULT_FILE_READ 39
#define RAWMILL_RESULT_FILE_WRITE 40
#define RAWMILL_RESULT_NOT_OWNED 64
#define RAWMILL_RESULT_BAD_PARAMETER 96
#define RAWMILL_RESULT_MISSING 98
#define RAWMILL_RESULT_STOPPED 131
#define RAWMILL_RESULT_BAD_FORMAT 0x400002C
#define RAWMILL_RESULT_DIRECTORY_TOO_LARGE 0x400002D
#define RAWMILL_RESULT_READER_NO_MEMORY 0x4000003
/* Only from the rawmill_ calls: */
#define RAWMILL_RESULT_BAD_STRUCT_SIZE 0x5000001  /* a record's size field is not one it knows */
#define RAWMILL_RESULT_BUFFER_TOO_SMALL 0x5000002 /* the caller's buffer cannot hold the result */

/* Orientation of delivered rows: the first row is the top of the picture, each row runs left to
 * right (the value TIFF and Exif give this orientation). */
#define RAWMILL_ORIENTATION_TOP_LEFT 1u

/* What rawmill_decode leaves in the sensor plane. */
#define RAWMILL_DECODE_SAMPLES 0u /* the samples as decoded */
#define RAWMILL_DECODE_BLACK 1u   /* and the black level taken off */
#define RAWMILL_DECODE_BORDERS                                        \
    2u /* and the borders filled: the plane a development starts from \
        */

/* Records of the picture's property heap that rawmill_read_info reports on. */
#define RAWMILL_RECORD_COUNT 11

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

/* Asked between decoding and developing; (answer & 0xF0000) == 0x40000 stops the development. */
typedef int32_t (*StatusQuery)(int32_t statusContext);

/* Develops the RAW picture of `source` into `destination`; returns a result code. Its thread
 * count is the environment's RAWMILL_THREADS (1..64) when set, else the cores the process may
 * use (its CPU affinity and CPU quota), read once per call. */
RAWMILL_EXPORT int32_t Pixora_DevelopV27(StreamInterface* source, uint32_t mode, int32_t reserved,
                                         int32_t pictureType, DevelopParams* params,
                                         StreamInterface* destination, StatusQuery statusQuery,
                                         int32_t statusContext);

/* ---- The rawmill_ calls ---- */

/* Per-call options of a development. Start from RAWMILL_DEVELOP_OPTIONS_INIT. */
typedef struct RawmillDevelopOptions {
    uint32_t size;           /* sizeof(RawmillDevelopOptions) */
    uint32_t mode;           /* RAWMILL_DEVELOP_* */
    int32_t pictureType;     /* RAWMILL_OUTPUT_RGB8 or RAWMILL_OUTPUT_RGB16 */
    int32_t threads;         /* 1..64; 0 for the cores the process may use (affinity, CPU
                                quota). The environment is not read. */
    StatusQuery statusQuery; /* may be null; as Pixora_DevelopV27's */
    int32_t statusContext;
} RawmillDevelopOptions;

#define RAWMILL_DEVELOP_OPTIONS_INIT \
    { sizeof(RawmillDevelopOptions), RAWMILL_DEVELOP_FULL, RAWMILL_OUTPUT_RGB8, 0, NULL, 0 }

/* The rows a development delivers: `rows` writes of `rowBytes` bytes each, every pixel three
 * samples (red, green, blue) of `sampleBytes` bytes, 16-bit samples in the machine's byte
 * order. */
typedef struct RawmillShape {
    uint32_t size; /* sizeof(RawmillShape), set by the caller */
    uint32_t rows;
    uint32_t columns;
    uint32_t rowBytes;
    uint32_t sampleBytes;     /* 1 or 2 */
    uint32_t samplesPerPixel; /* 3 */
    uint32_t orientation;     /* RAWMILL_ORIENTATION_* */
} RawmillShape;

/* What the container says about a picture, read without decoding it. The first version of the
 * record ended at recordPresent (RAWMILL_INFO_SIZE_V1 bytes); a caller passing that size gets
 * those fields filled and nothing written past them. */
typedef struct RawmillInfo {
    uint32_t size;      /* sizeof(RawmillInfo), set by the caller */
    uint32_t bigEndian; /* 1 for an MM container, 0 for II */
    uint32_t sensorWidth;
    uint32_t sensorHeight;
    uint32_t firstColumn; /* the output window, inclusive, 0-based */
    uint32_t firstRow;
    uint32_t lastColumn;
    uint32_t lastRow;
    uint32_t sensitivityCode;
    uint32_t whiteBalanceSetting;
    uint32_t tableSet;
    uint32_t recordCount;                        /* RAWMILL_RECORD_COUNT */
    uint16_t recordTags[RAWMILL_RECORD_COUNT];   /* the records the development reads */
    uint8_t recordPresent[RAWMILL_RECORD_COUNT]; /* 1 when the container holds that record */
    /* Since the second version: the camera's settings that a development takes for options
     * left RAWMILL_AS_SHOT (white balance: whiteBalanceSetting above). */
    uint32_t toneLevel;
    uint32_t colourLevel;
    uint32_t sharpnessLevel;
    uint32_t hueLevel;
    uint32_t colourSpaceWord; /* 2 develops as colour space 1 (wide gamut), any other as 0 */
} RawmillInfo;

/* The size of the first version of RawmillInfo, which rawmill_read_info still takes. */
#define RAWMILL_INFO_SIZE_V1 84u

/* Develops the RAW picture of `source` into `destination` with the per-call `options`. `params`
 * (may be null) is the option record, read and written back exactly as by Pixora_DevelopV27;
 * progress goes to the destination's progress function as there. Returns a result code. */
RAWMILL_EXPORT int32_t rawmill_develop(StreamInterface* source,
                                       const RawmillDevelopOptions* options, DevelopParams* params,
                                       StreamInterface* destination);

/* The shape of what rawmill_develop delivers for `source` and the mode and picture type of
 * `options`, read from the container without developing. */
RAWMILL_EXPORT int32_t rawmill_develop_shape(StreamInterface* source,
                                             const RawmillDevelopOptions* options,
                                             RawmillShape* shape);

/* Reads the container's facts into `info`, whose size field is sizeof(RawmillInfo) or
 * RAWMILL_INFO_SIZE_V1; only that many bytes are written. */
RAWMILL_EXPORT int32_t rawmill_read_info(StreamInterface* source, RawmillInfo* info);

/* Decodes the sensor plane of `source` up to `stage` (RAWMILL_DECODE_*) into `samples`:
 * sensorHeight lines of sensorWidth 16-bit samples (see rawmill_read_info). `capacity` is the
 * number of samples the buffer holds; a smaller one is refused before any decoding. */
RAWMILL_EXPORT int32_t rawmill_decode(StreamInterface* source, uint32_t stage, uint16_t* samples,
                                      uint64_t capacity);

/* Short name of a result code ("malformed container"); "stream failure" for a code the library
 * does not own (one of the caller's streams). Never null; static storage. */
RAWMILL_EXPORT const char* rawmill_result_name(int32_t code);

/* One-line explanation of a result code for people reading error output. Static storage. */
RAWMILL_EXPORT const char* rawmill_result_explanation(int32_t code);

/* The library's version, "MAJOR.MINOR.PATCH". Static storage. */
RAWMILL_EXPORT const char* rawmill_version(void);

/* The names the header had before the RAWMILL_ prefix; define RAWMILL_NO_SHORT_NAMES before
 * including it to keep them out of the caller's name space. */
#ifndef RAWMILL_NO_SHORT_NAMES
#define OPEN_READ RAWMILL_OPEN_READ
#define OPEN_UPDATE RAWMILL_OPEN_UPDATE
#define OPEN_CREATE RAWMILL_OPEN_CREATE
#define SEEK_START RAWMILL_SEEK_START
#define SEEK_CURRENT RAWMILL_SEEK_CURRENT
#define SEEK_FROM_END RAWMILL_SEEK_FROM_END
#define DEVELOP_FULL RAWMILL_DEVELOP_FULL
#define DEVELOP_QUICK RAWMILL_DEVELOP_QUICK
#define DEVELOP_SMALL RAWMILL_DEVELOP_SMALL
#define DEVELOP_THUMBNAIL RAWMILL_DEVELOP_THUMBNAIL
#define OUTPUT_RGB8 RAWMILL_OUTPUT_RGB8
#define OUTPUT_RGB16 RAWMILL_OUTPUT_RGB16
#define PROGRESS_NONE RAWMILL_PROGRESS_NONE
#define PROGRESS_INTERMEDIATE RAWMILL_PROGRESS_INTERMEDIATE
#define AS_SHOT RAWMILL_AS_SHOT
#define RESULT_OK RAWMILL_RESULT_OK
#define RESULT_BAD_TUNING RAWMILL_RESULT_BAD_TUNING
#define RESULT_BAD_DATA RAWMILL_RESULT_BAD_DATA
#define RESULT_NO_MEMORY RAWMILL_RESULT_NO_MEMORY
#define RESULT_BAD_MODE RAWMILL_RESULT_BAD_MODE
#define RESULT_NOT_PRIMED RAWMILL_RESULT_NOT_PRIMED
#define RESULT_IO_FAILURE RAWMILL_RESULT_IO_FAILURE
#define RESULT_FILE_OPEN RAWMILL_RESULT_FILE_OPEN
#define RESULT_FILE_SEEK RAWMILL_RESULT_FILE_SEEK
#define RESULT_FILE_TELL RAWMILL_RESULT_FILE_TELL
#define RESULT_FILE_READ RAWMILL_RESULT_FILE_READ
#define RESULT_FILE_WRITE RAWMILL_RESULT_FILE_WRITE
#define RESULT_NOT_OWNED RAWMILL_RESULT_NOT_OWNED
#define RESULT_BAD_PARAMETER RAWMILL_RESULT_BAD_PARAMETER
#define RESULT_MISSING RAWMILL_RESULT_MISSING
#define RESULT_STOPPED RAWMILL_RESULT_STOPPED
#define RESULT_BAD_FORMAT RAWMILL_RESULT_BAD_FORMAT
#define RESULT_DIRECTORY_TOO_LARGE RAWMILL_RESULT_DIRECTORY_TOO_LARGE
#define RESULT_READER_NO_MEMORY RAWMILL_RESULT_READER_NO_MEMORY
#endif

#ifdef __cplusplus
}

static_assert(offsetof(RawmillInfo, toneLevel) == RAWMILL_INFO_SIZE_V1);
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
