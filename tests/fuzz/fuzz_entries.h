#pragma once

// What each fuzz target does with one input. The fuzz programs and the replay tests of the normal
// suite call the same functions, so an input that once failed fails the same way in both. A broken
// promise (a leaked block, a left temporary file, a result outside the known codes, two decoding
// methods that disagree) aborts, so the fuzzer keeps the input.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "buffers/block_allocator.h"
#include "input/container_reader.h"
#include "input/decoder.h"
#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "input/property_reader.h"
#include "rawdev/input/sensor_streams.h"
#include "rawmill/rawmill.h"

namespace rawmill::fuzz {

[[noreturn]] inline void broken(const char* what, long long value = 0) {
    std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
    std::abort();
}

inline void expect(bool ok, const char* what, long long value = 0) {
    if (!ok) {
        broken(what, value);
    }
}

inline bool isOneOf(int32_t code, std::initializer_list<int32_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

inline uint16_t take16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t take32(const uint8_t* p) {
    return uint32_t{take16(p)} | uint32_t{take16(p + 2)} << 16;
}

// Record tags the property reader looks for, with the room each one gets.
struct WantedRecord {
    uint16_t tag;
    size_t capacity;
};
inline constexpr WantedRecord kWantedRecords[] = {
    {kTagRecord5803, 8},    {kTagRecord1810, 28},        {kTagText080B, 32},
    {kTagShotInfo, 66},     {kTagCameraSettings, 92},    {kTagRecord10AA, 10},
    {kTagGeometry, 34},     {kTagDecoderTable, 16},      {kTagCalibrationLevels, 26},
    {kTagRecord10C1, 26},   {kTagColourTuning, 884},     {kTagColourTemperatures, 20},
    {kTagWhiteBalance, 82}, {kTagStageParameters, 3714}, {kTagCalibrationTable, 62},
    {kTagColourSpace, 2},   {kTagGainScale, 2},          {kTagImagePropertiesHeap, 64},
};

// Reader: the whole input as a container on a source stream, then everything after the first
// byte as a bare properties heap in the byte order the first byte picks. Returns the result of
// reading the container's properties.
inline int32_t readerEntry(const uint8_t* data, size_t size) {
    const size_t blocksBefore = liveBlockCount();
    int32_t outcome;
    {
        testing::ByteStream source(std::vector<uint8_t>(data, data + size));
        HeapCopy copy{};
        const int32_t r = readContainerHeader(source.get(), &copy);
        expect(isOneOf(r, {RESULT_OK, RESULT_BAD_FORMAT, RESULT_DIRECTORY_TOO_LARGE,
                           RESULT_READER_NO_MEMORY}),
               "container header result", r);
        expect((r == RESULT_OK) == (copy.data != nullptr), "heap copy kept only on success", r);
        if (r == RESULT_OK) {
            expect(blockSize(copy.data) >= copy.length, "heap copy shorter than its length");
            auto properties = std::make_unique<PictureProperties>();
            const int32_t p = readPictureProperties(&copy, properties.get());
            expect(isOneOf(p, {RESULT_OK, RESULT_BAD_FORMAT}), "properties result", p);
            outcome = p;
        } else {
            outcome = r;
        }
        releaseHeapCopy(&copy);
        expect(copy.data == nullptr, "heap copy released");
    }
    if (size >= 1) {
        // An exact-size copy, so that any read past the heap's end is seen.
        std::vector<uint8_t> heap(data + 1, data + size);
        const bool bigEndian = (data[0] & 1) != 0;
        HeapView* view = nullptr;
        const int32_t r =
            openHeap(heap.data(), bigEndian, static_cast<uint32_t>(heap.size()), &view);
        expect(isOneOf(r, {RESULT_OK, RESULT_BAD_FORMAT, PROPS_NO_MEMORY}), "open heap result", r);
        if (r == RESULT_OK) {
            for (const WantedRecord& wanted : kWantedRecords) {
                std::vector<uint8_t> record(wanted.capacity);
                const int32_t f = findProperty(view, wanted.tag, record.data(), record.size());
                expect(isOneOf(f, {RESULT_OK, RESULT_BAD_FORMAT, PROPS_NOT_FOUND, PROPS_BAD_VIEW}),
                       "find result", f);
            }
            expect(closeHeap(view) == RESULT_OK, "close heap");
        }
        HeapCopy copy{static_cast<uint32_t>(heap.size()), static_cast<uint8_t>(bigEndian), 0,
                      heap.data()};
        auto properties = std::make_unique<PictureProperties>();
        const int32_t p = readPictureProperties(&copy, properties.get());
        expect(isOneOf(p, {RESULT_OK, RESULT_BAD_FORMAT}), "bare heap properties result", p);
    }
    expect(liveBlockCount() == blocksBefore, "reader leaked blocks",
           static_cast<long long>(liveBlockCount() - blocksBefore));
    return outcome;
}

// Layout of a decoder input: sensor width and height words, the three decoder-table words
// (table set and the two start values), then the source bytes.
inline constexpr size_t kDecoderHeader = 16;
inline constexpr uint16_t kDecoderMaxSide = 384;

// Decoder: the same coded data through both code readers; they must agree on the result and on
// every sample, and neither may write outside the plane. Returns their result (-1 for an input
// too short to be read).
inline int32_t decoderEntry(const uint8_t* data, size_t size) {
    if (size < kDecoderHeader) {
        return -1;
    }
    auto properties = std::make_unique<PictureProperties>();
    PictureGeometry& g = properties->geometry;
    g.word[PictureGeometry::kSensorWidth] = take16(data) % kDecoderMaxSide;
    g.word[PictureGeometry::kSensorHeight] = take16(data + 2) % kDecoderMaxSide;
    g.word[PictureGeometry::kLastColumn] = static_cast<uint16_t>(g.sensorWidth() - 1);
    g.word[PictureGeometry::kLastRow] = static_cast<uint16_t>(g.sensorHeight() - 1);
    properties->decoderTable[0] = take32(data + 4);
    properties->decoderTable[1] = take32(data + 8);
    properties->decoderTable[2] = take32(data + 12);
    const PlaneGeometry geometry = fullPlaneGeometry(g);
    const std::vector<uint8_t> file(data + kDecoderHeader, data + size);
    const size_t planeBytes = 2 * size_t{g.sensorWidth()} * g.sensorHeight();

    const size_t blocksBefore = liveBlockCount();
    int32_t results[2];
    std::vector<uint8_t> planes[2];
    const DecodeMethod methods[2] = {DecodeMethod::Table, DecodeMethod::Tree};
    for (int m = 0; m < 2; ++m) {
        testing::ByteStream source(file);
        testing::ByteStream plane(std::vector<uint8_t>(planeBytes, 0xAA));
        results[m] = decodeSensorData(source.get(), geometry, *properties, plane.get(), methods[m]);
        expect(isOneOf(results[m], {RESULT_OK, RESULT_BAD_DATA, RESULT_NO_MEMORY}),
               "decoder result", results[m]);
        expect(source.opens == source.closes, "source left open");
        expect(plane.opens == plane.closes, "plane left open");
        expect(plane.bytes.size() == planeBytes, "plane size changed");
        uint64_t written = 0;
        for (uint32_t n : plane.writeSizes) {
            written += n;
        }
        expect(written <= planeBytes, "writes beyond the plane", static_cast<long long>(written));
        planes[m] = std::move(plane.bytes);
    }
    expect(results[0] == results[1], "table and tree results differ", results[0]);
    expect(planes[0] == planes[1], "table and tree planes differ");
    expect(liveBlockCount() == blocksBefore, "decoder leaked blocks");
    return results[0];
}

// Layout of an export input: a control byte (mode, sample width, options present, progress and a
// small allocation ceiling), a byte that stops the call at that progress report or status query,
// the 290-byte option record, then the container.
inline constexpr size_t kExportHeader = 2 + sizeof(DevelopParams);
// Full developments run only on sensors up to this many sites, so each input stays quick.
inline constexpr uint64_t kFullModeMaxSites = 160 * 120;
// With the ceiling on, one block may be at most this big: the plane goes to a temporary file.
inline constexpr size_t kSmallMachineBlock = 256 * 1024;
// Beyond this a single allocation counts as a machine without memory (the plane's trial
// allocation asks for the whole plane at once).
inline constexpr size_t kLargestBlock = size_t{1} << 28;
inline constexpr int32_t kCallerStop = 0x7002;

// A destination that counts what it is given, can refuse a progress report and can take one
// byte less than asked at one write while reporting success.
struct CountingSink {
    uint64_t bytes = 0;
    uint32_t writes = 0;
    int progressCalls = 0;
    int stopAtProgress = -1;
    int shortAtWrite = -1;
    bool wroteShort = false;
    int opens = 0;
    int closes = 0;
    StreamInterface stream{};

    CountingSink(bool withProgress, int stopAt, int shortAt = -1)
        : stopAtProgress(stopAt), shortAtWrite(shortAt) {
        stream.context = this;
        stream.kind2 = 2;
        stream.progressMode = withProgress ? PROGRESS_INTERMEDIATE : PROGRESS_NONE;
        stream.open = [](void* c, uint32_t, int32_t* result) {
            ++static_cast<CountingSink*>(c)->opens;
            *result = RESULT_OK;
        };
        stream.close = [](void* c, int32_t* result) {
            ++static_cast<CountingSink*>(c)->closes;
            *result = RESULT_OK;
        };
        stream.write = [](void* c, const void*, uint32_t* count, int32_t* result) {
            auto* s = static_cast<CountingSink*>(c);
            if (static_cast<int>(s->writes) == s->shortAtWrite && *count > 0) {
                --*count;
                s->wroteShort = true;
            }
            s->bytes += *count;
            ++s->writes;
            *result = RESULT_OK;
        };
        stream.progress = [](void* c, int32_t, int32_t* result) {
            auto* s = static_cast<CountingSink*>(c);
            *result = s->progressCalls++ == s->stopAtProgress ? kCallerStop : RESULT_OK;
        };
    }
};

// Names of our temporary files in `folder`.
inline std::vector<std::string> temporaryFiles(const char* folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "_dv", 3) == 0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// A fresh folder made the temporary folder (TMPDIR) while alive, so every "_dv" file in it is
// ours; the previous setting comes back and the folder goes away afterwards.
class PrivateTemporaryFolder {
  public:
    PrivateTemporaryFolder() {
        if (const char* old = getenv("TMPDIR")) {
            saved_ = old;
            hadOne_ = true;
        }
        path_ = "/tmp/rawmill-fuzz-XXXXXX";
        expect(::mkdtemp(path_.data()) != nullptr, "cannot make a temporary folder");
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTemporaryFolder() {
        for (const std::string& name : temporaryFiles(path_.c_str())) {
            ::unlink((path_ + "/" + name).c_str());
        }
        ::rmdir(path_.c_str());
        if (hadOne_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
    std::string saved_;
    bool hadOne_ = false;
};

inline size_t gBlockCeiling = kLargestBlock;
inline bool permitBelowCeiling(size_t size) {
    return size <= gBlockCeiling;
}

inline int32_t stopWithState4(int32_t) {
    return 0x40000;
}

// The whole export in every mode; returns its result (-1 for an input too short to be read). The
// temporary folder (TMPDIR) must be a private, empty one.
inline int32_t exportEntry(const uint8_t* data, size_t size) {
    if (size < kExportHeader) {
        return -1;
    }
    static constexpr uint32_t kModes[] = {DEVELOP_FULL, DEVELOP_QUICK, DEVELOP_SMALL,
                                          DEVELOP_THUMBNAIL};
    const uint8_t control = data[0];
    uint32_t mode = kModes[control & 3];
    const int32_t pictureType = (control & 4) != 0 ? OUTPUT_RGB16 : OUTPUT_RGB8;
    const bool withParams = (control & 8) == 0;
    const bool withProgress = (control & 16) != 0;
    const bool smallMachine = (control & 32) != 0;
    const bool statusStop = (control & 64) != 0;
    const bool shortWrite = (control & 128) != 0;
    DevelopParams params;
    std::memcpy(&params, data + 2, sizeof params);
    const std::vector<uint8_t> file(data + kExportHeader, data + size);

    // Full size only on small sensors; larger ones take the one-sixth road.
    if (mode == DEVELOP_FULL || mode == DEVELOP_QUICK) {
        testing::ByteStream probe(file);
        HeapCopy copy{};
        auto properties = std::make_unique<PictureProperties>();
        uint64_t sites = UINT64_MAX;
        if (readContainerHeader(probe.get(), &copy) == RESULT_OK &&
            readPictureProperties(&copy, properties.get()) == RESULT_OK) {
            sites =
                uint64_t{properties->geometry.sensorWidth()} * properties->geometry.sensorHeight();
        }
        releaseHeapCopy(&copy);
        if (sites > kFullModeMaxSites) {
            mode = DEVELOP_SMALL;
        }
    }

    const char* folder = getenv("TMPDIR");
    expect(folder != nullptr && temporaryFiles(folder).empty(), "temporary folder not clean");
    const size_t blocksBefore = liveBlockCount();
    gBlockCeiling = smallMachine ? kSmallMachineBlock : kLargestBlock;
    const AllocationHook previous = setAllocationHook(&permitBelowCeiling);
    int32_t r;
    {
        testing::ByteStream source(file);
        CountingSink sink(withProgress, withProgress ? data[1] % 16 : -1,
                          shortWrite ? data[1] % 32 : -1);
        r = Pixora_DevelopV27(source.get(), mode, 0, pictureType, withParams ? &params : nullptr,
                              &sink.stream, statusStop ? &stopWithState4 : nullptr, data[1]);
        expect(isOneOf(r, {RESULT_OK, RESULT_BAD_TUNING, RESULT_BAD_DATA, RESULT_NO_MEMORY,
                           RESULT_BAD_MODE, RESULT_IO_FAILURE, RESULT_FILE_OPEN, RESULT_FILE_SEEK,
                           RESULT_FILE_TELL, RESULT_FILE_READ, RESULT_FILE_WRITE,
                           RESULT_BAD_PARAMETER, RESULT_MISSING, RESULT_STOPPED, RESULT_BAD_FORMAT,
                           RESULT_DIRECTORY_TOO_LARGE, RESULT_READER_NO_MEMORY, kCallerStop}),
               "export result", r);
        expect(r != RESULT_STOPPED || statusStop, "stopped without being asked");
        expect(r != RESULT_OK || !sink.wroteShort, "a short write reported as success");
        expect(sink.opens == sink.closes, "destination left open", sink.opens - sink.closes);
        expect(r != kCallerStop || withProgress, "progress code without progress");
        if (r == RESULT_OK && mode == DEVELOP_THUMBNAIL) {
            expect(sink.writes == 120 && sink.bytes == 120 * 480, "thumbnail size",
                   static_cast<long long>(sink.bytes));
        }
    }
    setAllocationHook(previous);
    expect(temporaryFiles(folder).empty(), "temporary file left behind", r);
    expect(liveBlockCount() == blocksBefore, "export leaked blocks", r);
    return r;
}

}  // namespace rawmill::fuzz
