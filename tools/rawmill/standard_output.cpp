/*
 * Flushes stdout and turns a lost write into a message on stderr.
 */
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rawmill_tool {

bool flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    // An earlier failed write can leave only the stream's error flag set, with errno still 0.
    const int why = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "rawmill: cannot write standard output: %s\n", std::strerror(why));
    return false;
}

}  // namespace rawmill_tool
