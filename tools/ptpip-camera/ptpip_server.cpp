/*
 * Plays a PTP/IP camera on the loopback interface with three kinds of thread. The accept thread
 * performs handshakes and starts a command thread for each accepted command connection; that
 * thread reads a request, gets its reply from the model or the vendor dialect, and sends it.
 * InitiateCapture merely queues work for the capture thread, which takes the picture later and
 * reports it on the event connection. Session state and the requested faults are shared under
 * mutex_, while eventWrite_ serialises use of the event socket. Where both locks are held,
 * eventWrite_ is taken first; the reverse order could deadlock.
 */
#include "ptpip_server.h"

#include "ptp_codes.h"
#include "ptp_data.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ptpcam {
namespace {

// Largest packet length accepted from a peer, 64 MiB, checked before the body is allocated.
constexpr uint32_t kMaxPacket = 64u << 20;
// Reply data is split into pieces of at most 256 KiB: 600 KiB goes out as 256, 256 and 88.
constexpr size_t kChunk = 256u << 10;
// The accept thread handles one handshake at a time, so a peer that connects and sends nothing
// holds up the others for this long.
constexpr int kHandshakeTimeoutMs = 5000;
constexpr uint8_t kCameraGuid[16] = {0x4b, 0x65, 0x6c, 0x76, 0x6f, 0x20, 0x74, 0x65,
                                     0x73, 0x74, 0x20, 0x63, 0x61, 0x6d, 0x00, 0x01};

// Repeats `move(done)` (one send or recv of what is left past `done` bytes) until `size` bytes
// have gone; false on an error or a closed peer.
template <typename Move>
bool transferAll(size_t size, Move move) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = move(done);
        // A signal interrupted the call before any byte moved, so trying again loses nothing.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    return transferAll(bytes.size(), [&](size_t done) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the process.
        return ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    });
}

bool readAll(int fd, uint8_t* out, size_t size) {
    return transferAll(size, [&](size_t done) { return ::recv(fd, out + done, size - done, 0); });
}

// One PTP/IP packet: its type and what follows the 8-byte header.
struct Packet {
    uint32_t type = 0;
    std::vector<uint8_t> body;
};

bool readPacket(int fd, Packet& packet) {
    uint8_t header[8];
    if (!readAll(fd, header, sizeof(header))) {
        return false;
    }
    DataReader in(header);
    // The header holds exactly the 8 bytes these two reads need, so neither can come back empty.
    const uint32_t length = *in.u32();
    packet.type = *in.u32();
    // The length includes the header, so a value below 8 would wrap around in the subtraction
    // below. Exactly 8 is valid and means an empty body.
    if (length < 8 || length > kMaxPacket) {
        return false;
    }
    packet.body.resize(length - 8);
    return readAll(fd, packet.body.data(), packet.body.size());
}

std::vector<uint8_t> packetBytes(uint32_t type, const std::vector<uint8_t>& body) {
    DataWriter out;
    // The length counts the header too: a 4-byte body is announced as 12.
    out.u32(static_cast<uint32_t>(body.size() + 8)).u32(type).bytes(body);
    return out.take();
}

// Moves a new socket off the standard streams: a host with a closed standard input would
// otherwise hand out descriptor 0, which other code in the process may close as its own.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    // Takes the lowest free descriptor from 3 upwards and sets close-on-exec on it, which a plain
    // duplicate would not have. If this fails, the caller gets -1 and the original is closed all
    // the same.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // A timeout and a poll error both give false. A peer that hung up counts as readable, and the
    // read that follows finds out.
    return ::poll(&p, 1, timeoutMs) == 1;
}

}  // namespace

PtpIpServer::PtpIpServer(CameraModel& model) : model_(model) {}

PtpIpServer::~PtpIpServer() {
    // The threads use this object, and destroying a std::thread that is still joinable terminates
    // the process.
    stop();
}

bool PtpIpServer::start(uint16_t port) {
    listenFd_ = aboveStandardStreams(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listenFd_ < 0) {
        return false;
    }
    // Allows binding the same port again while connections of an earlier run linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // Read back from the socket, because with port 0 the system chose the number.
    port_ = ntohs(address.sin_port);
    // The threads start last, once the listening socket and port_ are set and nothing can fail
    // short of thread creation.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    captureThread_ = std::thread([this] { captureLoop(); });
    return true;
}

void PtpIpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call, or a call without a successful start, return at once.
        if (stopping_ || listenFd_ < 0) {
            return;
        }
        stopping_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
    }
    // Each kind of wait needs its own wake-up: the shutdown above ends accept, these notifications
    // release the capture thread and silenced command threads, and closeSession ends a blocked
    // read.
    captureWake_.notify_all();
    silenceEnds_.notify_all();
    closeSession();
    // The accept thread is joined first because it is the one that adds to commandThreads_; after
    // this the list is final.
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    if (captureThread_.joinable()) {
        captureThread_.join();
    }
    // The list is taken under the lock but joined outside it, since a command thread locks mutex_
    // on its way out and would otherwise deadlock with this one.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(commandThreads_);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ::close(listenFd_);
    listenFd_ = -1;
}

NikonDialect& PtpIpServer::speakNikon() {
    // The command threads read nikon_ without a lock, which is why it has to exist before they
    // start. Later calls return the same object.
    if (!nikon_) {
        nikon_ = std::make_unique<NikonDialect>(model_);
    }
    return *nikon_;
}

void PtpIpServer::setCaptureDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    captureDelay_ = delay;
}

void PtpIpServer::dropNextTransfer() {
    std::lock_guard lock(mutex_);
    dropTransfer_ = true;
}

void PtpIpServer::answerBusy(uint16_t operation, int times) {
    std::lock_guard lock(mutex_);
    // Replaces what is left of an earlier count instead of adding to it; 0 ends the busy answers.
    busy_[operation] = times;
}

void PtpIpServer::stallCaptures(bool stall) {
    std::lock_guard lock(mutex_);
    // Affects requests that arrive while it is set; captures already queued still take place.
    stall_ = stall;
}

void PtpIpServer::goSilent(bool silent) {
    {
        std::lock_guard lock(mutex_);
        silent_ = silent;
    }
    silenceEnds_.notify_all();
    captureWake_.notify_all();
}

bool PtpIpServer::waitWhileSilent(int fd) {
    std::unique_lock lock(mutex_);
    // The session's end has to wake this wait too, or the thread of a replaced connection would
    // hang here. Comparing descriptors is enough, because the waiting thread keeps `fd` open and
    // its number cannot be given to a newer connection meanwhile.
    silenceEnds_.wait(lock, [&] { return !silent_ || stopping_ || commandFd_ != fd; });
    return !stopping_ && commandFd_ == fd;
}

void PtpIpServer::disconnect() {
    closeSession();
}

std::vector<uint16_t> PtpIpServer::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

void PtpIpServer::closeSession() {
    // Taken before mutex_, and it also makes sure that the event socket is not closed while
    // sendEvent is writing to it.
    std::lock_guard events(eventWrite_);
    std::lock_guard lock(mutex_);
    // The command thread owns and closes its socket; shutting it down ends its read.
    if (commandFd_ >= 0) {
        ::shutdown(commandFd_, SHUT_RDWR);
        commandFd_ = -1;
    }
    if (eventFd_ >= 0) {
        ::shutdown(eventFd_, SHUT_RDWR);
        ::close(eventFd_);
        eventFd_ = -1;
    }
    sessionOpen_ = false;
    // Drops the captures still waiting. One that the capture thread has already taken continues,
    // and its events go out only if an event connection is open by then.
    captures_.clear();
    if (nikon_) {
        nikon_->sessionEnded();
    }
    silenceEnds_.notify_all();
}

void PtpIpServer::acceptLoop() {
    uint32_t connections = 0;
    for (;;) {
        const int fd = aboveStandardStreams(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (fd < 0) {
            // An interrupted call, or a peer that gave up before being accepted, is no reason to
            // stop listening.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // shut down
        }
        // Sends small packets such as responses and events at once, instead of holding them back
        // until earlier data is acknowledged.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        // The first packet decides what the connection is for. A host opens the command
        // connection, receives a number in the ack, and presents that number when it opens the
        // event connection.
        Packet first;
        if (!waitReadable(fd, kHandshakeTimeoutMs) || !readPacket(fd, first)) {
            ::close(fd);
            continue;
        }
        if (first.type == packet::kInitCommandRequest) {
            // Ends the previous session before acknowledging the new one, so that eventFd_ is free
            // when the new host's event connection arrives.
            closeSession();
            DataWriter ack;
            // Numbers start at 1, so the initial 0 in connection_ matches no session.
            ack.u32(++connections).bytes(kCameraGuid);
            // The name goes out as bare 16-bit units closed by a zero unit, without the leading
            // count that DataWriter::string would add.
            for (const char* c = CameraModel::kModel; *c != '\0'; ++c) {
                ack.u16(static_cast<uint8_t>(*c));
            }
            ack.u16(0).u32(0x00010000);
            if (!writeAll(fd, packetBytes(packet::kInitCommandAck, ack.data()))) {
                ::close(fd);
                continue;
            }
            std::lock_guard lock(mutex_);
            // stop sets stopping_ under this lock and calls closeSession afterwards. Either the
            // flag is seen here, or commandFd_ is registered in time for closeSession to shut it
            // down; without the check, stop could wait forever for a thread blocked in a read.
            if (stopping_) {
                ::close(fd);
                return;
            }
            commandFd_ = fd;
            connection_ = connections;
            // From here on the command thread owns `fd` and closes it.
            commandThreads_.emplace_back([this, fd, connections] { commandLoop(fd, connections); });
            continue;
        }
        if (first.type == packet::kInitEventRequest && first.body.size() >= 4) {
            const uint32_t wanted = *DataReader(first.body).u32();
            std::lock_guard events(eventWrite_);
            std::lock_guard lock(mutex_);
            // With connection 3 current, a request naming 2 is refused, as is a second event
            // connection. The ack is written while both locks are held, so no event can go out
            // ahead of it.
            if (wanted == connection_ && commandFd_ >= 0 && eventFd_ < 0 &&
                writeAll(fd, packetBytes(packet::kInitEventAck, {}))) {
                eventFd_ = fd;
                continue;
            }
        }
        DataWriter fail;
        fail.u32(1);  // rejected
        writeAll(fd, packetBytes(packet::kInitFail, fail.data()));
        ::close(fd);
    }
}

void PtpIpServer::commandLoop(int fd, uint32_t connection) {
    Request request;
    // Silence is waited out after the read, so the request has left the socket but is neither
    // handled nor recorded until the silence ends.
    while (readRequest(fd, request) && waitWhileSilent(fd)) {
        Reply reply = handle(request);
        bool drop = false;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the reply is sent, so a host that has its answer will find the
            // operation in the list. Refused requests are recorded as well.
            operations_.push_back(request.code);
            // A GetObject that fails has no data and leaves the fault armed for the next one.
            if (request.code == op::kGetObject && reply.hasData && dropTransfer_) {
                dropTransfer_ = false;
                drop = true;
            }
        }
        if (drop) {
            DataWriter start;
            // The start packet announces the full size, but one data packet with half of it
            // follows and no end packet: of 1001 bytes, 500 are sent.
            start.u32(request.transaction).u64(reply.data.size());
            DataWriter half;
            half.u32(request.transaction);
            half.bytes(std::span(reply.data).first(reply.data.size() / 2));
            writeAll(fd, packetBytes(packet::kStartData, start.data()));
            writeAll(fd, packetBytes(packet::kData, half.data()));
            break;
        }
        if (!sendReply(fd, request, reply)) {
            break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // A newer command connection has taken over, and calling closeSession here would end that
        // session instead of this one.
        if (connection_ != connection) {
            ::close(fd);
            return;  // replaced by a newer session
        }
    }
    // Clears commandFd_ before the descriptor is closed, so that a later closeSession cannot shut
    // down a reused number.
    closeSession();
    ::close(fd);
}

bool PtpIpServer::readRequest(int fd, Request& request) {
    Packet packet;
    if (!readPacket(fd, packet)) {
        return false;
    }
    if (packet.type != packet::kOperationRequest) {
        return false;
    }
    DataReader in(packet.body);
    const auto phase = in.u32();
    const auto code = in.u16();
    const auto transaction = in.u32();
    if (!phase || !code || !transaction) {
        return false;
    }
    request = Request{*code, *transaction, {}, {}};
    // The fixed fields take 10 bytes, so a 14-byte body carries one parameter. A remainder of
    // fewer than 4 bytes is ignored.
    while (in.left() >= 4) {
        request.params.push_back(*in.u32());
    }
    // The operation code alone decides whether a host data phase is read; after any other
    // operation the next packet is taken as a new request.
    if (request.code != op::kSetDevicePropValue) {
        return true;
    }
    // The host's data phase: a start packet, then data packets up to the end packet.
    Packet data;
    if (!readPacket(fd, data) || data.type != packet::kStartData) {
        return false;
    }
    for (;;) {
        if (!readPacket(fd, data) || data.body.size() < 4) {
            return false;
        }
        if (data.type != packet::kData && data.type != packet::kEndData) {
            return false;
        }
        // The leading 4 bytes, the transaction id, are left out. The end packet can carry data as
        // well, so it is appended before its type ends the loop.
        request.data.insert(request.data.end(), data.body.begin() + 4, data.body.end());
        if (data.type == packet::kEndData) {
            return true;
        }
    }
}

PtpIpServer::Reply PtpIpServer::handle(const Request& request) {
    // A parameter the host left out reads as 0.
    const auto param = [&](size_t i) { return i < request.params.size() ? request.params[i] : 0; };
    {
        std::lock_guard lock(mutex_);
        // Checked before the session state, so an OpenSession answered as busy leaves the session
        // closed.
        const auto busy = busy_.find(request.code);
        if (busy != busy_.end() && busy->second > 0) {
            --busy->second;
            return {rc::kDeviceBusy, {}, {}, false};
        }
        if (request.code == op::kOpenSession) {
            sessionOpen_ = true;
            return {rc::kOk, {}, {}, false};
        }
        if (request.code != op::kGetDeviceInfo && !sessionOpen_) {
            return {rc::kSessionNotOpen, {}, {}, false};
        }
    }
    // mutex_ has been released by now; some cases below lock it again, which would deadlock if it
    // were still held.
    Reply reply{rc::kOk, {}, {}, false};
    const auto withData = [&](uint16_t code, std::vector<uint8_t> data) {
        reply.code = code;
        // A model call that reports an error therefore produces no data phase.
        reply.hasData = code == rc::kOk;
        reply.data = std::move(data);
        return reply;
    };
    switch (request.code) {
        case op::kGetDeviceInfo:
            return withData(rc::kOk, model_.deviceInfo());
        case op::kCloseSession: {
            std::lock_guard lock(mutex_);
            sessionOpen_ = false;
            return reply;
        }
        case op::kGetStorageIDs: {
            const uint32_t ids[] = {CameraModel::kStorageId};
            return withData(rc::kOk, DataWriter().u32Array(ids).take());
        }
        case op::kGetStorageInfo:
            if (param(0) != CameraModel::kStorageId) {
                return {rc::kInvalidStorageId, {}, {}, false};
            }
            return withData(rc::kOk, model_.storageInfo());
        case op::kGetNumObjects:
            // The count travels as a response parameter, not in a data phase.
            reply.params = {static_cast<uint32_t>(model_.objectHandles().size())};
            return reply;
        case op::kGetObjectHandles: {
            // Everything lives at the root of the one card.
            const uint32_t parent = param(2);
            // Both values mean the root here; any other parent gets an empty list with kOk, not an
            // error.
            const bool root = parent == 0 || parent == 0xFFFFFFFF;
            const std::vector<uint32_t> handles =
                root ? model_.objectHandles() : std::vector<uint32_t>{};
            return withData(rc::kOk, DataWriter().u32Array(handles).take());
        }
        case op::kGetObjectInfo: {
            std::vector<uint8_t> data;
            const uint16_t code = model_.objectInfo(param(0), data);
            return withData(code, std::move(data));
        }
        case op::kGetObject:
        case op::kGetThumb: {
            std::vector<uint8_t> data;
            if (!model_.objectData(param(0), request.code == op::kGetThumb, data)) {
                return {rc::kInvalidObjectHandle, {}, {}, false};
            }
            return withData(rc::kOk, std::move(data));
        }
        case op::kDeleteObject:
            reply.code = model_.deleteObject(param(0));
            return reply;
        case op::kInitiateCapture: {
            if (model_.freeImages() == 0) {
                return {rc::kStoreFull, {}, {}, false};
            }
            std::lock_guard lock(mutex_);
            if (!stall_) {
                // The transaction id is kept so that the closing event can name the request it
                // belongs to.
                captures_.push_back(request.transaction);
                captureWake_.notify_all();
            }
            return reply;
        }
        case op::kGetDevicePropDesc: {
            std::vector<uint8_t> data;
            const uint16_t code = model_.propertyDescription(static_cast<uint16_t>(param(0)), data);
            return withData(code, std::move(data));
        }
        case op::kGetDevicePropValue: {
            std::vector<uint8_t> data;
            const uint16_t code = model_.propertyValue(static_cast<uint16_t>(param(0)), data);
            return withData(code, std::move(data));
        }
        case op::kSetDevicePropValue:
            reply.code = model_.setPropertyValue(static_cast<uint16_t>(param(0)), request.data);
            return reply;
        default:
            if (nikon_) {
                // The dialect is asked only about codes that no case above takes, so it cannot
                // override a standard operation.
                if (auto answer = nikon_->answer(request.code, request.params)) {
                    return {answer->code, {}, std::move(answer->data), answer->hasData};
                }
            }
            return {rc::kOperationNotSupported, {}, {}, false};
    }
}

bool PtpIpServer::sendReply(int fd, const Request& request, const Reply& reply) {
    if (reply.hasData) {
        DataWriter start;
        start.u32(request.transaction).u64(reply.data.size());
        if (!writeAll(fd, packetBytes(packet::kStartData, start.data()))) {
            return false;
        }
        size_t sent = 0;
        // The body runs once even for empty data, so the host still receives the end packet that
        // closes the data phase.
        do {
            const size_t size = std::min(kChunk, reply.data.size() - sent);
            const bool last = sent + size == reply.data.size();
            DataWriter chunk;
            chunk.u32(request.transaction).bytes(std::span(reply.data).subspan(sent, size));
            if (!writeAll(fd, packetBytes(last ? packet::kEndData : packet::kData, chunk.data()))) {
                return false;
            }
            sent += size;
        } while (sent < reply.data.size());
    }
    DataWriter response;
    response.u16(reply.code).u32(request.transaction);
    for (uint32_t value : reply.params) {
        response.u32(value);
    }
    return writeAll(fd, packetBytes(packet::kOperationResponse, response.data()));
}

void PtpIpServer::sendEvent(uint16_t code, std::vector<uint32_t> params) {
    DataWriter body;
    body.u16(code).u32(0xFFFFFFFF);
    for (uint32_t value : params) {
        body.u32(value);
    }
    // Held during the write, so that packets do not mix and the socket stays open. mutex_ is held
    // just to copy the descriptor, so a slow host does not block the other threads. Without an
    // event connection the event is dropped.
    std::lock_guard events(eventWrite_);
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        fd = eventFd_;
    }
    if (fd >= 0) {
        writeAll(fd, packetBytes(packet::kEvent, body.data()));
    }
}

void PtpIpServer::captureLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        captureWake_.wait(lock, [this] { return stopping_ || (!captures_.empty() && !silent_); });
        if (stopping_) {
            return;
        }
        // Copied out now, because closeSession may clear the queue once the lock is released.
        const uint32_t transaction = captures_.front();
        captures_.pop_front();
        const auto delay = captureDelay_;
        // The delay and the model call should not hold up other threads, and sendEvent locks
        // mutex_ itself.
        lock.unlock();
        std::this_thread::sleep_for(delay);
        const std::vector<uint32_t> handles = model_.capture();
        for (uint32_t handle : handles) {
            sendEvent(event::kObjectAdded, {handle});
        }
        // Sent after the ObjectAdded events, so the host knows every new handle by the time the
        // capture is reported complete.
        sendEvent(handles.empty() ? event::kStoreFull : event::kCaptureComplete, {transaction});
        lock.lock();
    }
}

}  // namespace ptpcam
