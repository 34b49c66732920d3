#include "gp_camera.h"

#include "link_sockets.h"

#include <gphoto2/gphoto2.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace qxgp {
namespace {

// Files announced after the capture call returned (the second item of RAW+JPEG) come within
// this time of each other.
constexpr int kFollowUpEventMs = 300;

struct FileOutput {
    int fd = -1;
    uint64_t expected = 0;
    uint64_t written = 0;
    uint32_t lastPercent = 0;
    ProgressSink* progress = nullptr;
};

int writeChunk(void* priv, unsigned char* data, uint64_t* length) {
    auto* out = static_cast<FileOutput*>(priv);
    uint64_t done = 0;
    while (done < *length) {
        const ssize_t n = ::write(out->fd, data + done, *length - done);
        if (n <= 0) {
            return GP_ERROR_OS_FAILURE;
        }
        done += static_cast<uint64_t>(n);
    }
    out->written += done;
    if (out->expected > 0) {
        const auto percent =
            static_cast<uint32_t>(std::min<uint64_t>(99, out->written * 100 / out->expected));
        if (percent > out->lastPercent) {
            out->lastPercent = percent;
            out->progress->report(percent);
        }
    }
    return GP_OK;
}

int noRead(void*, unsigned char*, uint64_t*) {
    return GP_ERROR_NOT_SUPPORTED;
}

int noSize(void*, uint64_t*) {
    return GP_ERROR_NOT_SUPPORTED;
}

// libgphoto2 loads and unloads its drivers through libltdl, whose list of loaded modules is
// shared by the whole process and unguarded, and cameras open, close and are detected on workers
// of their own: every call that loads, unloads or links a camera holds this lock.
std::mutex driverLock;

// libgphoto2's PTP/IP driver closes descriptor 0 when it disconnects (a socket field it never
// opened). The host's standard input is put back, so no later socket takes number 0 and is then
// closed under its owner. Used under the driver lock, so no other camera's driver closes the
// standard input this guard has just put back.
class StandardInputGuard {
  public:
    StandardInputGuard() : saved_(::fcntl(0, F_DUPFD_CLOEXEC, 3)) {}
    ~StandardInputGuard() {
        if (::fcntl(0, F_GETFD) != -1) {
            if (saved_ >= 0) {
                ::close(saved_);
            }
            return;
        }
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null > 0) {
                ::dup2(null, 0);
                ::close(null);
            }
        }
    }
    StandardInputGuard(const StandardInputGuard&) = delete;
    StandardInputGuard& operator=(const StandardInputGuard&) = delete;

  private:
    int saved_;
};

// The job running on this thread, if it is a camera's: libgphoto2's error log reaches it here.
thread_local ProgressSink* currentSink = nullptr;
thread_local GpCamera* currentCamera = nullptr;
thread_local bool currentSilent = false;

// How libgphoto2's PTP code writes a transport timeout into an error: PTP_ERROR_TIMEOUT, or
// PTP_ERROR_IO where printing the socket's error changed errno before it was read.
constexpr const char* kTransportTimeout = "(0x02fa";
constexpr const char* kTransportError = "(0x02ff";

void onLibraryError(GPLogLevel, const char*, const char* text, void*) {
    if (text == nullptr || currentCamera == nullptr) {
        return;
    }
    if (std::strstr(text, kTransportTimeout) != nullptr ||
        (std::strstr(text, kTransportError) != nullptr && currentCamera->linkIntact())) {
        noteTransportTimeout();
    }
}

// Installed while the library loads, before any thread calls libgphoto2 (its list of log
// functions is unguarded). The library is never unloaded (linked "nodelete"), so the function
// stays valid for as long as libgphoto2 may call it.
[[maybe_unused]] const bool errorHookInstalled =
    gp_log_add_func(GP_LOG_ERROR, onLibraryError, nullptr) >= 0;

}  // namespace

void noteTransportTimeout() {
    if (currentSink != nullptr && !currentSilent) {
        currentSilent = true;
        // Seen by whoever gives up on a job that stays stuck after this.
        currentCamera->silent_ = true;
        currentSink->silence();
    }
}

bool GpCamera::silentNow() {
    return currentSilent;
}

void GpCamera::beginJob(ProgressSink& sink) {
    cancel_ = false;
    silent_ = false;
    lastError_.clear();
    currentSink = &sink;
    currentCamera = this;
    currentSilent = false;
}

int GpCamera::endJob(int result) {
    const bool silent = currentSilent;
    currentSink = nullptr;
    currentCamera = nullptr;
    currentSilent = false;
    return silent && result != GP_OK ? GP_ERROR_TIMEOUT : result;
}

bool GpCamera::linkIntact() {
    std::lock_guard lock(linkMutex_);
    if (link_.empty()) {
        return false;
    }
    for (const int fd : link_) {
        char byte = 0;
        const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;  // closed by the camera, or broken
        }
    }
    return true;
}

void GpCamera::breakLink() {
    std::lock_guard lock(linkMutex_);
    for (const int fd : link_) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

GpCamera::GpCamera() : context_(gp_context_new()) {
    if (context_ != nullptr) {
        gp_context_set_cancel_func(
            context_,
            [](GPContext*, void* data) {
                return static_cast<GpCamera*>(data)->cancel_ ? GP_CONTEXT_FEEDBACK_CANCEL
                                                             : GP_CONTEXT_FEEDBACK_OK;
            },
            this);
        gp_context_set_error_func(
            context_,
            [](GPContext*, const char* text, void* data) {
                static_cast<GpCamera*>(data)->lastError_ = text != nullptr ? text : "";
            },
            this);
    }
}

GpCamera::~GpCamera() {
    {
        // libgphoto2 closes the sockets on exit: their numbers may then belong to others.
        std::lock_guard lock(linkMutex_);
        link_.clear();
    }
    if (camera_ != nullptr) {
        std::lock_guard lock(driverLock);
        StandardInputGuard guard;
        gp_camera_exit(camera_, context_);
        gp_camera_unref(camera_);
    }
    if (context_ != nullptr) {
        gp_context_unref(context_);
    }
}

int GpCamera::open(const std::string& model, const std::string& port, GpCamera** out) {
    std::unique_ptr<GpCamera> camera(new GpCamera());
    // Released before a camera that failed to open is destroyed (which takes it again).
    std::unique_lock lock(driverLock);
    if (camera->context_ == nullptr) {
        return GP_ERROR_NO_MEMORY;
    }
    CameraAbilitiesList* abilitiesList = nullptr;
    GPPortInfoList* ports = nullptr;
    int result = gp_camera_new(&camera->camera_);
    if (result == GP_OK) {
        result = gp_abilities_list_new(&abilitiesList);
    }
    if (result == GP_OK) {
        result = gp_abilities_list_load(abilitiesList, camera->context_);
    }
    int index = GP_OK;
    if (result == GP_OK) {
        index = gp_abilities_list_lookup_model(abilitiesList, model.c_str());
        result = index < 0 ? index : GP_OK;
    }
    CameraAbilities abilities{};
    if (result == GP_OK) {
        result = gp_abilities_list_get_abilities(abilitiesList, index, &abilities);
    }
    if (result == GP_OK) {
        result = gp_camera_set_abilities(camera->camera_, abilities);
    }
    if (result == GP_OK) {
        result = gp_port_info_list_new(&ports);
    }
    if (result == GP_OK) {
        result = gp_port_info_list_load(ports);
    }
    if (result >= GP_OK) {
        index = gp_port_info_list_lookup_path(ports, port.c_str());
        result = index < 0 ? index : GP_OK;
    }
    GPPortInfo info = nullptr;
    if (result == GP_OK) {
        result = gp_port_info_list_get_info(ports, index, &info);
    }
    if (result == GP_OK) {
        result = gp_camera_set_port_info(camera->camera_, info);
    }
    if (result == GP_OK) {
        StandardInputGuard guard;
        const std::vector<int> before = openDescriptors();
        result = gp_camera_init(camera->camera_, camera->context_);
        if (result == GP_OK) {
            std::vector<int> opened;
            const std::vector<int> after = openDescriptors();
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                                std::back_inserter(opened));
            std::lock_guard link(camera->linkMutex_);
            camera->link_ = socketsTo(port, opened);
        } else {
            // Nothing to exit: the destructor must not talk to a camera that never opened.
            gp_camera_unref(camera->camera_);
            camera->camera_ = nullptr;
        }
    }
    if (ports != nullptr) {
        gp_port_info_list_free(ports);
    }
    if (abilitiesList != nullptr) {
        gp_abilities_list_free(abilitiesList);
    }
    if (result == GP_OK) {
        *out = camera.release();
    }
    return result;
}

int GpCamera::readSetting(std::initializer_list<const char*> names, Setting& out) {
    int result = GP_ERROR_NOT_SUPPORTED;
    for (const char* name : names) {
        CameraWidget* widget = nullptr;
        result = gp_camera_get_single_config(camera_, name, &widget, context_);
        if (result != GP_OK) {
            if (silentNow()) {
                return GP_ERROR_TIMEOUT;
            }
            if (result == GP_ERROR_BAD_PARAMETERS || result == GP_ERROR_NOT_SUPPORTED) {
                continue;  // this camera calls it something else
            }
            return result;
        }
        out = Setting{name, {}, {}};
        const char* current = nullptr;
        if (gp_widget_get_value(widget, &current) == GP_OK && current != nullptr) {
            out.current = current;
        }
        const int count = gp_widget_count_choices(widget);
        for (int i = 0; i < count; ++i) {
            const char* choice = nullptr;
            if (gp_widget_get_choice(widget, i, &choice) == GP_OK && choice != nullptr) {
                out.choices.emplace_back(choice);
            }
        }
        gp_widget_free(widget);
        return GP_OK;
    }
    return result == GP_ERROR_BAD_PARAMETERS ? GP_ERROR_NOT_SUPPORTED : result;
}

int GpCamera::writeSetting(const std::string& name, const std::string& value) {
    CameraWidget* widget = nullptr;
    int result = gp_camera_get_single_config(camera_, name.c_str(), &widget, context_);
    if (result != GP_OK) {
        return result;
    }
    result = gp_widget_set_value(widget, value.c_str());
    if (result == GP_OK) {
        result = gp_camera_set_single_config(camera_, name.c_str(), widget, context_);
    }
    gp_widget_free(widget);
    return result;
}

int GpCamera::cards(std::vector<CardInfo>& out) {
    CameraStorageInformation* storage = nullptr;
    int count = 0;
    const int result = gp_camera_get_storageinfo(camera_, &storage, &count, context_);
    if (result != GP_OK) {
        return result;
    }
    out.clear();
    for (int i = 0; i < count; ++i) {
        CardInfo card;
        if (storage[i].fields & GP_STORAGEINFO_MAXCAPACITY) {
            card.capacity = storage[i].capacitykbytes * 1024;
        }
        if (storage[i].fields & GP_STORAGEINFO_FREESPACEIMAGES) {
            card.freeImages = static_cast<uint32_t>(storage[i].freeimages);
        }
        if (storage[i].fields & GP_STORAGEINFO_LABEL) {
            card.label = storage[i].label;
        }
        out.push_back(card);
    }
    free(storage);
    return GP_OK;
}

int GpCamera::capture(std::vector<CameraFileName>& files) {
    CameraFilePath path{};
    const int result = gp_camera_capture(camera_, GP_CAPTURE_IMAGE, &path, context_);
    if (result != GP_OK) {
        return result;
    }
    files = {{path.folder, path.name}};
    // A camera that writes more than one file (RAW+JPEG) announces the others as events.
    for (;;) {
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        if (gp_camera_wait_for_event(camera_, kFollowUpEventMs, &type, &data, context_) != GP_OK) {
            break;
        }
        if (type == GP_EVENT_FILE_ADDED && data != nullptr) {
            const auto* added = static_cast<CameraFilePath*>(data);
            files.push_back({added->folder, added->name});
        }
        free(data);
        if (type == GP_EVENT_TIMEOUT || type == GP_EVENT_CAPTURE_COMPLETE) {
            break;
        }
    }
    return GP_OK;
}

int GpCamera::download(const CameraFileName& file, bool preview, const std::string& path,
                       ProgressSink& progress) {
    FileOutput output;
    output.progress = &progress;
    CameraFileInfo info{};
    if (gp_camera_file_get_info(camera_, file.folder.c_str(), file.name.c_str(), &info, context_) ==
        GP_OK) {
        const auto& part = preview ? info.preview.fields : info.file.fields;
        if (part & GP_FILE_INFO_SIZE) {
            output.expected = preview ? info.preview.size : info.file.size;
        }
    }
    if (silentNow()) {
        return GP_ERROR_TIMEOUT;
    }
    std::string temporary = path + ".partXXXXXX";
    output.fd = ::mkstemp(temporary.data());
    if (output.fd < 0) {
        return GP_ERROR_OS_FAILURE;
    }
    CameraFileHandler handler{noSize, noRead, writeChunk};
    CameraFile* camFile = nullptr;
    int result = gp_file_new_from_handler(&camFile, &handler, &output);
    if (result == GP_OK) {
        result = gp_camera_file_get(camera_, file.folder.c_str(), file.name.c_str(),
                                    preview ? GP_FILE_TYPE_PREVIEW : GP_FILE_TYPE_NORMAL, camFile,
                                    context_);
        gp_file_unref(camFile);
    }
    // Readers of `path` see the old picture or the new one, never a part.
    if (result == GP_OK && (::fchmod(output.fd, 0644) != 0 || ::fsync(output.fd) != 0)) {
        result = GP_ERROR_OS_FAILURE;
    }
    if (::close(output.fd) != 0 && result == GP_OK) {
        result = GP_ERROR_OS_FAILURE;
    }
    if (result == GP_OK && std::rename(temporary.c_str(), path.c_str()) != 0) {
        result = GP_ERROR_OS_FAILURE;
    }
    if (result != GP_OK) {
        ::unlink(temporary.c_str());
    }
    return result;
}

int GpCamera::remove(const CameraFileName& file) {
    return gp_camera_file_delete(camera_, file.folder.c_str(), file.name.c_str(), context_);
}

int GpCamera::checkEvents() {
    CameraEventType type = GP_EVENT_UNKNOWN;
    void* data = nullptr;
    const int result = gp_camera_wait_for_event(camera_, 1, &type, &data, context_);
    free(data);
    return result;
}

int GpCamera::reportedModel(std::string& out) {
    CameraWidget* widget = nullptr;
    const int result = gp_camera_get_single_config(camera_, "cameramodel", &widget, context_);
    if (result != GP_OK) {
        return result;
    }
    const char* text = nullptr;
    if (gp_widget_get_value(widget, &text) == GP_OK && text != nullptr) {
        out = text;
    }
    gp_widget_free(widget);
    return out.empty() ? GP_ERROR_NOT_SUPPORTED : GP_OK;
}

int detectCameras(std::vector<std::pair<std::string, std::string>>& out) {
    std::lock_guard lock(driverLock);
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    int result = gp_list_new(&list);
    if (result == GP_OK) {
        result = gp_camera_autodetect(list, context);
    }
    out.clear();
    for (int i = 0; result >= GP_OK && i < gp_list_count(list); ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        if (gp_list_get_name(list, i, &model) == GP_OK &&
            gp_list_get_value(list, i, &port) == GP_OK && model != nullptr && port != nullptr) {
            out.emplace_back(model, port);
        }
    }
    if (list != nullptr) {
        gp_list_free(list);
    }
    gp_context_unref(context);
    return result < GP_OK ? result : GP_OK;
}

}  // namespace qxgp
