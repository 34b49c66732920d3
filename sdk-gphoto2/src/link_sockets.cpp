/*
 * Finds this process's TCP sockets that lead to a network camera by asking the kernel for each
 * descriptor's peer. openDescriptors lists descriptors from /proc, and socketsTo keeps those whose
 * remote port and host match the port string. Neither takes ownership: the numbers are a snapshot,
 * good only while the sockets stay open.
 */
#include "link_sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

namespace qxgp {
namespace {

// Where libgphoto2 connects when the port names none.
constexpr uint16_t kStandardPort = 15740;

}  // namespace

std::vector<int> openDescriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips `.` and `..`, which are not numbers, and the listing's own descriptor, which
        // closedir is about to close.
        if (end != entry->d_name && *end == '\0' && fd != own) {
            fds.push_back(static_cast<int>(fd));
        }
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

std::vector<int> socketsTo(const std::string& port, const std::vector<int>& candidates) {
    static const std::string kScheme = "ptpip:";
    std::vector<int> found;
    if (port.rfind(kScheme, 0) != 0) {
        return found;
    }
    // HOST, then the ports: the command connection's and the event connection's.
    const std::string rest = port.substr(kScheme.size());
    const size_t colon = rest.find(':');
    in_addr host{};
    // A host given as a name does not parse and is not looked up; the remote port alone then
    // decides.
    const bool hostKnown = ::inet_pton(AF_INET, rest.substr(0, colon).c_str(), &host) == 1;
    std::vector<uint16_t> ports;
    for (size_t at = colon; at != std::string::npos; at = rest.find(':', at + 1)) {
        ports.push_back(static_cast<uint16_t>(std::strtoul(rest.c_str() + at + 1, nullptr, 10)));
    }
    if (ports.empty()) {
        ports.push_back(kStandardPort);
    }
    for (const int fd : candidates) {
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        // getpeername fails for files, pipes and unconnected sockets, so `candidates` may hold any
        // kind of descriptor.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET) {
            continue;
        }
        const bool samePort =
            std::find(ports.begin(), ports.end(), ntohs(peer.sin_port)) != ports.end();
        if (samePort && (!hostKnown || peer.sin_addr.s_addr == host.s_addr)) {
            found.push_back(fd);
        }
    }
    return found;
}

}  // namespace qxgp
