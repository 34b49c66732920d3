// Writes the seed corpora of the fuzz targets: valid pictures of several sizes, in both byte orders
// and with every code table set, laid out as each target reads its input.
//   fuzz_seed_writer <corpus folder>   (makes container_reader/, decoder/ and export/ in it)

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace {

using rawwriter::ByteOrder;

struct Seed {
    uint16_t width;
    uint16_t height;
    ByteOrder order;
    uint32_t tableSet;
    uint32_t startValue1;
    uint32_t startValue2;
};

// Small enough for quick executions; the full-size ones stay below the fuzzer's full-mode limit.
constexpr Seed kSeeds[] = {
    {48, 48, ByteOrder::Little, 0, 0, 0}, {48, 48, ByteOrder::Big, 1, 0, 0},
    {64, 48, ByteOrder::Little, 2, 3, 5}, {96, 64, ByteOrder::Big, 0, 16, 0},
    {72, 72, ByteOrder::Little, 1, 0, 0}, {144, 96, ByteOrder::Big, 2, 0, 0},
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void save(const std::filesystem::path& folder, const std::string& name,
          const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(folder);
    if (!rawwriter::writeFile((folder / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer <corpus folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    int index = 0;
    for (const Seed& s : kSeeds) {
        const rawwriter::Mosaic mosaic = index % 2 == 0
                                             ? rawwriter::greyRamp(s.width, s.height)
                                             : rawwriter::colourPatches(s.width, s.height);
        const rawmill::PictureProperties properties =
            rawwriter::defaultProperties(s.width, s.height);
        rawwriter::ContainerOptions options;
        options.order = s.order;
        options.encode.tableSet = s.tableSet;
        options.startValue1 = s.startValue1;
        options.startValue2 = s.startValue2;
        rawwriter::ContainerLayout layout;
        const std::vector<uint8_t> file =
            rawwriter::buildContainer(mosaic, properties, options, &layout);
        const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height) +
                                 (s.order == ByteOrder::Big ? "-mm" : "-ii") + "-set" +
                                 std::to_string(s.tableSet);
        save(root / "container_reader", name, file);

        // The decoder reads the header words, then the file from its start.
        std::vector<uint8_t> decoder;
        put16(decoder, s.width);
        put16(decoder, s.height);
        put32(decoder, s.tableSet);
        put32(decoder, s.startValue1);
        put32(decoder, s.startValue2);
        decoder.insert(decoder.end(), file.begin(), file.end());
        save(root / "decoder", name, decoder);

        // One export seed per mode, with and without an option record and progress.
        for (uint8_t mode = 0; mode < 4; ++mode) {
            std::vector<uint8_t> input;
            input.push_back(static_cast<uint8_t>(mode | (index % 2 == 0 ? 4 : 0) |
                                                 (mode == 1 ? 8 : 0) | (mode == 3 ? 16 : 0)));
            input.push_back(0xFF);
            DevelopParams params{};
            params.optionsValid = index % 3 == 0 ? 1 : 0;
            params.whiteBalanceMode = static_cast<uint16_t>(index % 3);
            const auto* p = reinterpret_cast<const uint8_t*>(&params);
            input.insert(input.end(), p, p + sizeof params);
            input.insert(input.end(), file.begin(), file.end());
            save(root / "export", name + "-mode" + std::to_string(mode), input);
        }
        ++index;
    }
    return 0;
}
