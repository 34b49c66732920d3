// Which sockets count as a camera's link: cutting a wrong one would break another connection of
// the host.
#include "link_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// A listening socket on the loopback, a client connected to it, and the server's end.
struct LoopbackPair {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int server = -1;
    uint16_t port = 0;
    LoopbackPair() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        server = ::accept(listener, nullptr, nullptr);
    }
    ~LoopbackPair() {
        ::close(server);
        ::close(client);
        ::close(listener);
    }
};

TEST(LinkSocketsTest, OnlyTheConnectionsToTheCamerasAddressCount) {
    LoopbackPair pair;
    const std::vector<int> all = qxgp::openDescriptors();
    for (const int fd : {pair.listener, pair.client, pair.server}) {
        EXPECT_NE(std::find(all.begin(), all.end(), fd), all.end());
    }
    const std::string port = std::to_string(pair.port);
    const struct {
        std::string name;
        std::vector<int> expected;
    } cases[] = {
        {"ptpip:127.0.0.1:" + port + ":" + port, {pair.client}},
        {"ptpip:127.0.0.1:1:" + port, {pair.client}},  // the event connection's port
        {"ptpip:127.0.0.2:" + port, {}},               // another host
        {"ptpip:127.0.0.1", {}},                       // the standard port, not this one
        {"usb:001,004", {}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qxgp::socketsTo(name, all), expected);
    }
}

}  // namespace
