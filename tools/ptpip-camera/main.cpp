// ptpip-camera: a PTP/IP camera on 127.0.0.1 for tests and for trying Sharpline without a body.
#include "camera_model.h"
#include "ptpip_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: ptpip-camera [--port N] [--port-file FILE] [--capture-delay-ms N] [--nikon]\n"
        "Serves a PTP/IP camera on 127.0.0.1 (port 0: any free port) until SIGINT or\n"
        "SIGTERM; the port is printed and, with --port-file, written to FILE.\n"
        "--nikon: the camera speaks a vendor's live-view and focus-drive dialect.\n");
}

// Accepts a whole decimal number from 0 to max. "80x" fails because parsing stops at the x, an
// empty text because nothing was parsed, and an overflowing one because strtol returns a value
// beyond max.
bool number(const char* text, long max, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0 && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    long delayMs = 30;
    std::string portFile;
    bool nikon = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // A missing or bad value makes the condition false, so the argument falls through to the
        // usage branch and exit code 2.
        if (arg == "--port" && hasValue && number(argv[i + 1], 65535, port)) {
            ++i;
        } else if (arg == "--capture-delay-ms" && hasValue &&
                   number(argv[i + 1], 600000, delayMs)) {
            ++i;
        } else if (arg == "--nikon") {
            nikon = true;
        } else if (arg == "--port-file" && hasValue) {
            portFile = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    // Signals are taken with sigwait below, so no thread gets them asynchronously.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the server starts: new threads inherit the mask, and sigwait needs the
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ptpcam::CameraModel model;
    ptpcam::PtpIpServer server(model);
    server.setCaptureDelay(std::chrono::milliseconds(delayMs));
    if (nikon) {
        server.speakNikon();
    }
    // The cast loses nothing, as number() capped the port at 65535.
    if (!server.start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "ptpip-camera: cannot listen on 127.0.0.1:%ld: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("ptpip-camera listening on 127.0.0.1:%u\n", server.port());
    // Output to a pipe is buffered in full, so without the flush a waiting parent would not see
    // the port.
    std::fflush(stdout);
    if (!portFile.empty()) {
        // Written under a temporary name and renamed, so a reader never sees half a number.
        const std::string temporary = portFile + ".tmp";
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before the rename.
        std::ofstream(temporary) << server.port() << "\n";
        if (std::rename(temporary.c_str(), portFile.c_str()) != 0) {
            std::fprintf(stderr, "ptpip-camera: cannot write %s\n", portFile.c_str());
            return 1;
        }
    }
    int received = 0;
    // The main thread waits here until one of the two signals arrives.
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
