#pragma once

#include "camera_worker.h"
#include "focus_drive.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef struct _Camera Camera;
typedef struct _GPContext GPContext;

namespace qxgp {

// A file on the camera's card.
struct CameraFileName {
    std::string folder;
    std::string name;
};

// A radio or menu setting: its current text and its choices.
struct Setting {
    std::string name;
    std::string current;
    std::vector<std::string> choices;
};

struct CardInfo {
    uint64_t capacity = 0;  // bytes
    uint32_t freeImages = 0;
    std::string label;
};

// One camera opened through libgphoto2. Every method returns a libgphoto2 result and must run on
// the camera's worker thread.
class GpCamera {
  public:
    // Opens the camera of `model` on `port` ("usb:001,004", "ptpip:127.0.0.1:15740:15740").
    static int open(const std::string& model, const std::string& port, GpCamera** out);
    ~GpCamera();
    GpCamera(const GpCamera&) = delete;
    GpCamera& operator=(const GpCamera&) = delete;

    // The first of `names` the camera has.
    int readSetting(std::initializer_list<const char*> names, Setting& out);
    int writeSetting(const std::string& name, const std::string& value);
    int cards(std::vector<CardInfo>& out);
    // Takes a picture: every file it made, in the order the camera announced them.
    int capture(std::vector<CameraFileName>& files);
    // Fetches a file (or its preview) into `path`, written under a temporary name beside it and
    // renamed once complete, so `path` only ever holds a whole picture.
    int download(const CameraFileName& file, bool preview, const std::string& path,
                 ProgressSink& progress);
    int remove(const CameraFileName& file);
    // Live view and focus drive (gp_camera_live.cpp). The first preview turns live view on.
    int capturePreview(std::vector<uint8_t>& jpeg);
    // Turns the `viewfinder` setting off where the camera has one (else GP_ERROR_NOT_SUPPORTED).
    int endViewfinder();
    int readFocusWidget(FocusWidget& out);
    int writeFocusMove(const FocusMove& move);
    // The last error message libgphoto2 gave during the current job.
    const std::string& lastError() const { return lastError_; }

    // Reads what the camera has to say, if anything: an error here means the link is gone.
    int checkEvents();
    // The camera's own name for itself, as its device information gives it.
    int reportedModel(std::string& out);

    // Frames one job's libgphoto2 calls on the worker. libgphoto2 hides a camera that stops
    // answering in some calls (a setting read skips the property, a capture goes on waiting for
    // events) but logs the transport's timeout on the calling thread: meanwhile `sink` hears of
    // it at once, and `endJob` turns the job's failure into GP_ERROR_TIMEOUT.
    void beginJob(ProgressSink& sink);
    int endJob(int result);
    // The current job has seen the camera fall silent: its further calls would wait in vain.
    // On the worker only.
    static bool silentNow();
    // The last job saw the camera fall silent; any thread.
    bool wentSilent() const { return silent_; }
    // The camera's network connections are open at both ends (false where it has none).
    bool linkIntact();
    // Cuts the camera's network connections, so a libgphoto2 call still waiting on a camera that
    // stopped answering ends with an error; any thread.
    void breakLink();

    // Asks the call in progress to give up (libgphoto2 checks between its steps); any thread.
    void requestCancel() { cancel_ = true; }

  private:
    friend void noteTransportTimeout();
    GpCamera();

    std::atomic<bool> cancel_{false};
    std::atomic<bool> silent_{false};
    // The camera's sockets, while libgphoto2 holds them open.
    std::mutex linkMutex_;
    std::vector<int> link_;
    std::string lastError_;  // written and read on the worker thread only
    Camera* camera_ = nullptr;
    GPContext* context_ = nullptr;
};

// Marks the calling thread's current job silent; called from libgphoto2's error log.
void noteTransportTimeout();

// The attached cameras libgphoto2 detects: model and port of each.
int detectCameras(std::vector<std::pair<std::string, std::string>>& out);

}  // namespace qxgp
