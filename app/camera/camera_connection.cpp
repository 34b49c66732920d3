/*
 * Drives one camera connection from the connect button to the disconnect and keeps the settings
 * shown in step with the camera. Connecting runs OpenCamera, then StartReleaseControl, then sends
 * the remembered choices; disconnecting undoes this with StopReleaseControl before CloseCamera.
 * SDK calls go through the session, which turns the window's event loop while it waits, so other
 * handlers of this object can run in the middle of a method. GetCameraInformation is the common
 * read-back: it refreshes the settings model, the entries the camera is known to have and the text
 * that refreshShotsAvailable later edits.
 */
#include "camera/camera_connection.h"

#include "camera/camera_settings.h"
#include "camera/remembered.h"
#include "camera/status_messages.h"

#include <algorithm>

namespace sharpline {
namespace {

const QString kUnableToConnect =
    QStringLiteral("Unable to connect to Camera. Switch Camera off then on and try again.");
const QString kManualModeHint =
    QStringLiteral("Please set your Camera Mode to Manual (M) mode and try again");
const QString kShutterSpeedError = QStringLiteral("The shutter speed was not set.");
const QString kCameraGone = QStringLiteral("Camera is no longer available.");
const QString kErrorTitle = QStringLiteral("Error");
const QString kLineEnd = QStringLiteral("\r\n");
// Both written by GetCameraInformation and searched for by refreshShotsAvailable, so the two must
// go on sharing this one prefix.
const QString kShotsLine = QStringLiteral("NumAvailableShot = ");
const QString kDeleteName = QStringLiteral("DeleteAfterFetch");
const QString kDeleteSettingError =
    QStringLiteral("Whether pictures are deleted from the card was not set.");

// Passed along when the device callback is registered; the session's callback ignores its context
// argument and reaches the live session by another way.
constexpr uint32_t kDeviceEventContext = 100;
// A camera never has this many volumes; the walk stops here rather than spin on a faulty SDK.
constexpr int kMaxVolumes = 256;

}  // namespace

CameraConnection::CameraConnection(CameraSession& session, MessageBox& boxes, CameraPanel& panel)
    : QObject(nullptr), session_(session), boxes_(boxes), panel_(panel) {
    // The session emits this signal only while no SDK call is outstanding, so handleEvent may
    // itself make calls; events that arrive during those wait their turn.
    connect(&session_, &CameraSession::cameraEvent, this, &CameraConnection::handleEvent);
}

// A library that was not found gets its own box, which lists where it was looked for, since a
// status code would not help the user there. Other statuses go through statusMessage.
void CameraConnection::showCommunicationError(QXStatus status) {
    if (status != kLibraryNotFound) {
        boxes_.show(statusMessage(status), MessageIcon::Critical, kErrorTitle);
        return;
    }
    QStringList places;
    for (const std::string& place : session_.placesLooked()) {
        const QString shown = QString::fromStdString(place);
        // A bare name is left to the system's library search.
        places.append(shown.contains(QLatin1Char('/'))
                          ? shown
                          : shown + QStringLiteral(" on the system library path"));
    }
    boxes_.show(missingLibraryMessage(QString::fromStdString(session_.libraryName()), places),
                MessageIcon::Critical, kErrorTitle);
}

// The record carries its own size and version, filled in before the call. A failure is only
// returned, not shown, unlike in finishSdk.
QXStatus CameraConnection::startSdk() {
    QXVersionRecord version{};
    version.size = sizeof(QXVersionRecord);
    version.version = 6;
    return session_.call(&QxSdkLibrary::StartSDK, &version, 0u);
}

void CameraConnection::finishSdk() {
    const QXStatus status = session_.call(&QxSdkLibrary::FinishSDK);
    if (status != QX_OK) {
        showCommunicationError(status);
    }
}

// Asks for a camera, opens it as a source and registers for its device events. connected_ is set
// only when both SDK calls succeed; after a failure source_ and registration_ are 0 again. It
// returns QX_OK at once when already connected.
QXStatus CameraConnection::OpenCamera() {
    if (connected_) {
        return QX_OK;
    }
    panel_.runCameraSelection(selectedDevice_);
    // No camera chosen is not a communication error: -1 goes back without a box, and
    // connectClicked then stops quietly.
    if (selectedDevice_.deviceType != QX_DEVICE_TYPE_CAMERA) {
        return -1;
    }
    QXStatus status = session_.call(&QxSdkLibrary::OpenSource, &selectedDevice_, &source_);
    if (status == QX_OK) {
        status = session_.call(&QxSdkLibrary::RegisterEventCallbackFunction, source_,
                               CameraSession::deviceEventCallback(), kDeviceEventContext,
                               &registration_);
        // The result of CloseSource is dropped, so the box below reports why the registration
        // failed.
        if (status != QX_OK) {
            // Nothing else would ever close a source that is open but not connected.
            session_.call(&QxSdkLibrary::CloseSource, source_);
            source_ = 0;
            registration_ = 0;
        }
    } else {
        source_ = 0;
    }
    if (status == QX_OK) {
        connected_ = true;
        return QX_OK;
    }
    showCommunicationError(status);
    return status;
}

// Undoes OpenCamera in reverse order: the callback is unregistered while its source is still open,
// then the source is closed. Each handle is zeroed once given back, and a handle of 0 is skipped.
void CameraConnection::CloseCamera() {
    if (!connected_) {
        return;
    }
    // Kept until the source is closed too, so a failed unregister does not leave the source open.
    QXStatus unregister = QX_OK;
    if (registration_ != 0) {
        unregister =
            session_.call(&QxSdkLibrary::UnregisterEventCallbackFunction, source_, registration_);
        registration_ = 0;
    }
    if (source_ != 0) {
        session_.call(&QxSdkLibrary::CloseSource, source_);
        source_ = 0;
    }
    if (unregister != QX_OK) {
        showCommunicationError(unregister);
    }
    connected_ = false;
    // Type 0 means no camera chosen, which is what OpenCamera tests after the next selection.
    selectedDevice_.deviceType = 0;
}

// Locks the camera's UI, walks its volumes, enters release control, reads the settings and unlocks
// the UI. Each step runs only if those before it succeeded. It needs the source from OpenCamera,
// and on failure leaves that source open for the caller to close.
QXStatus CameraConnection::StartReleaseControl() {
    QXHandle volumes = 0;
    // True from a successful EnumVolumeReset until a release is tried, so the clean-up at the end
    // neither leaks the enumeration nor releases it twice.
    bool holdingVolumes = false;
    QXStatus status = session_.call(&QxSdkLibrary::LockUI, source_);
    if (status == QX_OK) {
        status = session_.call(&QxSdkLibrary::EnumVolumeReset, source_, &volumes);
        holdingVolumes = status == QX_OK;
    }
    for (int walked = 0; status == QX_OK && walked < kMaxVolumes; ++walked) {
        QXHandle volume = 0;
        if (session_.call(&QxSdkLibrary::EnumVolumeNext, volumes, &volume) != QX_OK) {
            break;  // the end of the list, not an error
        }
        QXVolumeRecord record{};
        status = session_.call(&QxSdkLibrary::GetVolumeInfo, volume, &record);
        // The walk ends at the first volume with a capacity. Finding none is no failure: status is
        // still QX_OK and release control is entered all the same. A failing GetVolumeInfo ends
        // the loop through its condition.
        if (status == QX_OK && record.capacity != 0) {
            break;
        }
    }
    if (status == QX_OK) {
        holdingVolumes = false;
        status = session_.call(&QxSdkLibrary::EnumVolumeRelease, volumes);
    }
    if (status == QX_OK) {
        status = session_.call(&QxSdkLibrary::EnterReleaseControl, source_,
                               CameraSession::releaseEventCallback(), 0u);
    }
    if (status == QX_OK) {
        // Read failures in here become lines of the text and do not fail the connection.
        panel_.setInformation(GetCameraInformation());
        status = session_.call(&QxSdkLibrary::UnlockUI, source_);
        if (status == QX_OK) {
            return QX_OK;
        }
    }
    // Clean-up after a failure. The results of these calls are ignored, so status still holds the
    // failure that led here and is the one shown and returned.
    if (holdingVolumes) {
        session_.call(&QxSdkLibrary::EnumVolumeRelease, volumes);
    }
    session_.call(&QxSdkLibrary::UnlockUI, source_);
    showCommunicationError(status);
    return status;
}

void CameraConnection::StopReleaseControl() {
    const QXStatus status = session_.call(&QxSdkLibrary::ExitReleaseControl, source_);
    if (status != QX_OK) {
        showCommunicationError(status);
    }
}

// Each value is read by a call of its own, so one the camera refuses costs only its own line.
// Besides building the text, this updates the settings model, cameraQuality_, cameraShutter_ and
// information_.
QString CameraConnection::GetCameraInformation() {
    QString text;
    const auto addLine = [&text](const QString& line) { text += line + kLineEnd; };
    const auto addError = [&](const char* function, QXStatus status) {
        // A value the camera does not support is left out silently; other failures show as a line
        // with the function's name and the status in hex.
        if (errorKind(status) != QX_ERR_NOT_SUPPORTED) {
            addLine(
                QStringLiteral("<err>%1 =0x%2").arg(QLatin1String(function), hexStatus(status)));
        }
    };

    uint32_t quality = 0;
    uint32_t size = 0;
    QXStatus status =
        session_.call(&QxSdkLibrary::GetImageFormatAttribute, source_, &quality, &size);
    if (status == QX_OK) {
        addLine(QStringLiteral("ImageQuality = ") + imageQualityName(quality));
        addLine(QStringLiteral("ImageSize = ") + imageSizeName(size));
        // The present entry goes in as the fallback, so a format without an entry of its own
        // leaves the list where it was.
        settings_.setQualityEntry(qualitySizeEntryFor(quality, size, settings_.qualityEntry()));
        cameraQuality_ = settings_.qualityEntry();
    } else {
        addError("QXGetImageFormatAttribute", status);
    }

    // Cleared before the read, so a failed read counts as not manual and shutterSpeedChosen sends
    // nothing.
    settings_.setManualMode(false);
    uint32_t mode = 0;
    status = session_.call(&QxSdkLibrary::GetShootingMode, source_, &mode);
    if (status == QX_OK) {
        addLine(QStringLiteral("ShootingMode = ") + shootingModeName(mode));
        settings_.setManualMode(isManualMode(mode));
    } else {
        addError("QXGetShootingMode", status);
    }

    uint32_t code = 0;
    if (session_.call(&QxSdkLibrary::GetTvValue, source_, &code) == QX_OK) {
        const int entry = shutterSpeedEntryFor(code);
        // A negative entry means the code matches no speed in the list; the entry shown then
        // stays.
        if (entry >= 0) {
            settings_.setShutterEntry(entry);
        }
        cameraShutter_ = settings_.shutterEntry();
        addLine(QStringLiteral("Shutter Speed = ") +
                (cameraShutter_ >= 0 ? shutterSpeedEntries().at(cameraShutter_) : QString()));
    }

    uint32_t shots = 0;
    status = session_.call(&QxSdkLibrary::GetNumAvailableShot, source_, &shots);
    if (status == QX_OK) {
        addLine(kShotsLine + QString::number(shots));
    } else {
        addError("QXGetNumAvailableShot", status);
    }
    information_ = text;
    return text;
}

void CameraConnection::refreshShotsAvailable() {
    uint32_t shots = 0;
    if (!connected_ ||
        session_.call(&QxSdkLibrary::GetNumAvailableShot, source_, &shots) != QX_OK) {
        return;  // the count shown stays; a camera gone is found by the next call that needs it
    }
    // Every line of the text ends with a line end, so the split leaves an empty last element: two
    // lines give three elements. A missing shots line is inserted before that element, here at
    // index 2, and the join then restores the final line end.
    QStringList lines = information_.split(kLineEnd);
    const auto old = std::find_if(lines.begin(), lines.end(),
                                  [](const QString& line) { return line.startsWith(kShotsLine); });
    const QString line = kShotsLine + QString::number(shots);
    if (old != lines.end()) {
        *old = line;
    } else {
        lines.insert(std::max<qsizetype>(lines.size() - 1, 0), line);
    }
    information_ = lines.join(kLineEnd);
    panel_.setInformation(information_);
}

// When OpenCamera fails or no camera is chosen, it returns without emitting connectionChanged, as
// nothing has changed.
void CameraConnection::connectClicked() {
    if (connected_) {
        StopReleaseControl();
        CloseCamera();
        panel_.setConnectedControls(false);
        emit connectionChanged();
        return;
    }
    // Events left over from an earlier connection say nothing about the next one.
    session_.forgetEvents();
    if (OpenCamera() != QX_OK) {
        return;
    }
    // OpenCamera has already set connected_ and holds a source, so this failure must go through
    // CloseCamera. The advice box follows the status box StartReleaseControl has shown.
    if (StartReleaseControl() != QX_OK) {
        boxes_.show(kUnableToConnect);
        CloseCamera();
    } else {
        // These steps must come after StartReleaseControl, whose read-back supplies the camera's
        // own entries and manual mode that the choices are checked against.
        panel_.setConnectedControls(true);
        applyDeleteAfterFetch();
        qualitySizeChosen(settings_.chosenQualityEntry());
        shutterSpeedChosen(settings_.chosenShutterEntry());
        panel_.focusReleaseButton();
    }
    emit connectionChanged();
}

// The choice is shown and remembered even when disconnected. A negative entry must not get past
// the check, as formatPairFor would throw on it.
void CameraConnection::qualitySizeChosen(int entry) {
    settings_.setQualityEntry(entry);
    settings_.rememberQualityEntry(entry);
    if (!connected_ || entry == cameraQuality_ || entry < 0) {
        return;
    }
    // Set before the call, because the event loop turns during it: the same choice made again
    // meanwhile is then not sent twice. The read-back below replaces it with what the camera
    // reports, also after a refusal.
    cameraQuality_ = entry;
    const FormatPair pair = formatPairFor(entry);
    const QXStatus status =
        session_.call(&QxSdkLibrary::SetImageFormatAttribute, source_, pair.quality, pair.size);
    if (status != QX_OK) {
        showCommunicationError(status);
    }
    panel_.setInformation(GetCameraInformation());
}

void CameraConnection::shutterSpeedChosen(int entry) {
    settings_.setShutterEntry(entry);
    settings_.rememberShutterEntry(entry);
    if (!connected_) {
        return;
    }
    // The entry is already remembered, but only a camera last read as being in a manual mode is
    // asked to set it. Connecting in another mode therefore brings up this hint too.
    if (!settings_.manualMode()) {
        boxes_.show(kManualModeHint);
        return;
    }
    if (entry == cameraShutter_ || entry < 0) {
        return;
    }
    cameraShutter_ = entry;
    const QXStatus status =
        session_.call(&QxSdkLibrary::SetTvValue, source_, shutterCodeFor(entry));
    if (status != QX_OK) {
        boxes_.show(statusMessage(kShutterSpeedError, status), MessageIcon::Critical, kErrorTitle);
    }
    panel_.setInformation(GetCameraInformation());
}

// The remembered value is 1 for delete, 0 for keep, and a negative one means no choice was made.
std::optional<bool> CameraConnection::deleteAfterFetch() const {
    const int kept = remembered::entry(kDeleteName, -1, 2);
    return kept < 0 ? std::nullopt : std::optional<bool>(kept == 1);
}

void CameraConnection::deleteAfterFetchChosen(bool remove) {
    remembered::setEntry(kDeleteName, remove ? 1 : 0);
    if (connected_) {
        applyDeleteAfterFetch();
    }
}

bool CameraConnection::canDeleteAfterFetch() {
    return session_.run([](QxSdkLibrary& sdk) { return sdk.hasDeleteAfterFetch(); });
}

void CameraConnection::applyDeleteAfterFetch() {
    const std::optional<bool> remove = deleteAfterFetch();
    // Without a choice the library is not even asked, and its own default stands.
    if (!remove || !canDeleteAfterFetch()) {
        return;
    }
    const QXStatus status =
        session_.call(&QxSdkLibrary::SetDeleteAfterFetch, source_, *remove ? 1u : 0u);
    if (status != QX_OK) {
        boxes_.show(statusMessage(kDeleteSettingError, status), MessageIcon::Critical, kErrorTitle);
    }
}

// Release events with codes not listed here are ignored. A state change rereads all settings,
// since the event does not say which one changed.
void CameraConnection::handleEvent(const CameraEvent& event) {
    if (!connected_) {
        return;  // what a closed camera says is moot
    }
    if (event.kind == CameraEvent::Kind::Device) {
        if ((event.code & QX_DEVICE_EVENT_CLASS_MASK) == QX_DEVICE_EVENT_GONE) {
            loseCamera();
        }
        return;
    }
    switch (event.code) {
        case QX_RELEASE_EVENT_STATE_CHANGED:
            panel_.setInformation(GetCameraInformation());
            break;
        case QX_RELEASE_EVENT_DATA_READY:
            emit picturesReady(event.count);
            break;
        case QX_RELEASE_EVENT_RELEASE_REQUEST:
            emit releaseRequested();
            break;
        default:
            break;
    }
}

void CameraConnection::loseCamera() {
    if (!connected_) {
        return;
    }
    // connected_ is true here, so this takes the disconnect branch. Listeners to cameraLost
    // therefore find the connection already closed.
    connectClicked();
    emit cameraLost();
    boxes_.show(kCameraGone, MessageIcon::Critical);
}

}  // namespace sharpline
