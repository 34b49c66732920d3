#pragma once

#include "camera_model.h"
#include "nikon_dialect.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ptpcam {

// Serves one CameraModel over PTP/IP on 127.0.0.1: the init handshake on the command and event
// connections, the operations of a tethered capture, and faults a test asks for. One session at
// a time; a new command connection replaces the old one, as after a host that died.
class PtpIpServer {
  public:
    explicit PtpIpServer(CameraModel& model);
    ~PtpIpServer();
    PtpIpServer(const PtpIpServer&) = delete;
    PtpIpServer& operator=(const PtpIpServer&) = delete;

    // Makes the camera speak the vendor live-view dialect; call before start.
    NikonDialect& speakNikon();
    // The dialect, when spoken.
    NikonDialect* nikon() { return nikon_.get(); }

    // Listens on 127.0.0.1:`port` (0: any free port); false when it cannot.
    bool start(uint16_t port);
    uint16_t port() const { return port_; }
    void stop();

    // Time between InitiateCapture and the first ObjectAdded event.
    void setCaptureDelay(std::chrono::milliseconds delay);
    // The next GetObject sends half the object, then both connections close.
    void dropNextTransfer();
    // The next `times` requests of `operation` are answered DeviceBusy.
    void answerBusy(uint16_t operation, int times);
    // InitiateCapture is answered, but no picture and no event ever follows.
    void stallCaptures(bool stall);
    // While set, requests are read but left unanswered and no event is sent, as from a camera
    // that hung with its connections open; they are answered once it is cleared.
    void goSilent(bool silent);
    // Closes the session's connections, as a camera switched off would.
    void disconnect();
    // Operations answered so far, oldest first.
    std::vector<uint16_t> operations() const;

  private:
    struct Request {
        uint16_t code = 0;
        uint32_t transaction = 0;
        std::vector<uint32_t> params;
        std::vector<uint8_t> data;  // the host's data phase, if any
    };
    struct Reply {
        uint16_t code;
        std::vector<uint32_t> params;
        std::vector<uint8_t> data;
        bool hasData = false;
    };

    void acceptLoop();
    void commandLoop(int commandFd, uint32_t connection);
    bool readRequest(int fd, Request& request);
    Reply handle(const Request& request);
    bool sendReply(int fd, const Request& request, const Reply& reply);
    void sendEvent(uint16_t code, std::vector<uint32_t> params);
    void captureLoop();
    void closeSession();
    // Waits while the camera is silent; false when the session `fd` ended meanwhile.
    bool waitWhileSilent(int fd);

    CameraModel& model_;
    std::unique_ptr<NikonDialect> nikon_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::vector<std::thread> commandThreads_;
    std::thread captureThread_;

    mutable std::mutex mutex_;
    std::condition_variable captureWake_;
    std::condition_variable silenceEnds_;
    bool stopping_ = false;
    int commandFd_ = -1;
    int eventFd_ = -1;
    uint32_t connection_ = 0;
    bool sessionOpen_ = false;
    std::deque<uint32_t> captures_;  // transaction ids of the InitiateCapture requests
    std::chrono::milliseconds captureDelay_{30};
    bool dropTransfer_ = false;
    std::map<uint16_t, int> busy_;
    bool stall_ = false;
    bool silent_ = false;
    std::vector<uint16_t> operations_;
    std::mutex eventWrite_;
};

}  // namespace ptpcam
