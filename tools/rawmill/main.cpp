// rawmill: command-line access to the RAW development library.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

using rawmill_tool::Command;

constexpr Command kCommands[] = {
    {"decode", "decode IN OUT.pgm [--stage decoded|black|borders]  write the sensor plane",
     rawmill_tool::runDecode, rawmill_tool::decodeUsage},
    {"develop", "develop IN... [-o OUT | --out-dir DIR] [options]  develop RAW pictures",
     rawmill_tool::runDevelop, rawmill_tool::developUsage},
    {"info", "info IN [--json]  container facts without developing", rawmill_tool::runInfo,
     rawmill_tool::infoUsage},
    {"sample", "sample OUT [--scene NAME] [--size WxH]  write a synthetic RAW picture",
     rawmill_tool::runSample, rawmill_tool::sampleUsage},
};

void usage(std::FILE* out) {
    std::fprintf(out, "usage: rawmill COMMAND [ARGS] | --version\n\ncommands:\n");
    for (const Command& c : kCommands) {
        std::fprintf(out, "  %s\n", c.synopsis);
    }
    std::fprintf(out, "\n`rawmill COMMAND --help` shows a command's options.\n");
}

// `--help` anywhere, or `-h` alone: no file is ever named so on purpose.
bool asksForHelp(int argc, char** argv) {
    if (argc == 1 && std::strcmp(argv[0], "-h") == 0) {
        return true;
    }
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            return true;
        }
    }
    return false;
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
            if (asksForHelp(argc - 2, argv + 2)) {
                c.usage(stdout);
                return 0;
            }
            return c.run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "rawmill: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return rawmill_tool::kExitUsage;
}
