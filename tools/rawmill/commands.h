#pragma once

#include <cstdio>

namespace rawmill_tool {

// One subcommand: `run` gets the arguments after the subcommand's name and returns the exit
// status (0 success, 1 failure, 2 bad usage); `usage` prints its help, to standard output when
// asked for (--help), to standard error after a mistake.
struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(int argc, char** argv);
    void (*usage)(std::FILE* out);
};

int runDecode(int argc, char** argv);
int runDevelop(int argc, char** argv);
int runInfo(int argc, char** argv);
int runSample(int argc, char** argv);

void decodeUsage(std::FILE* out);
void developUsage(std::FILE* out);
void infoUsage(std::FILE* out);
void sampleUsage(std::FILE* out);

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace rawmill_tool
