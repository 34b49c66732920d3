// rawmill: command-line access to the RAW development library.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

using rawmill_tool::Command;

constexpr Command kCommands[] = {
    {"decode", "decode IN OUT.pgm [--stage decoded|black|borders]  write the sensor plane",
     rawmill_tool::runDecode},
    {"develop", "develop IN... [-o OUT | --out-dir DIR] [options]  develop RAW pictures (--help)",
     rawmill_tool::runDevelop},
    {"info", "info IN [--json]  container facts without developing", rawmill_tool::runInfo},
    {"sample", "sample OUT [--scene NAME] [--size WxH]  write a synthetic RAW picture",
     rawmill_tool::runSample},
};

void usage(std::FILE* out) {
    std::fprintf(out, "usage: rawmill COMMAND [ARGS] | --version\n\ncommands:\n");
    for (const Command& c : kCommands) {
        std::fprintf(out, "  %s\n", c.synopsis);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG, reported as any failed write, instead of
    // the signal ending the tool with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        usage(stderr);
        return rawmill_tool::kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        usage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("rawmill %s\n", RAWMILL_VERSION);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            return c.run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "rawmill: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return rawmill_tool::kExitUsage;
}
