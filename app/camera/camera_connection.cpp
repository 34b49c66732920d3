#include "camera/camera_connection.h"

#include "camera/camera_events.h"
#include "camera/camera_settings.h"
#include "camera/status_messages.h"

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

constexpr uint32_t kDeviceEventContext = 100;
// A camera never has this many volumes; the walk stops here rather than spin on a faulty SDK.
constexpr int kMaxVolumes = 256;

}  // namespace

CameraConnection::CameraConnection(QxSdkLibrary& sdk, MessageBox& boxes, CameraPanel& panel)
    : QObject(nullptr), sdk_(sdk), boxes_(boxes), panel_(panel) {}

void CameraConnection::showCommunicationError(QXStatus status) {
    if (status != kLibraryNotFound) {
        boxes_.show(statusMessage(status), MessageIcon::Critical, kErrorTitle);
        return;
    }
    QStringList places;
    for (const std::string& place : sdk_.placesLooked()) {
        const QString shown = QString::fromStdString(place);
        // A bare name is left to the system's library search.
        places.append(shown.contains(QLatin1Char('/'))
                          ? shown
                          : shown + QStringLiteral(" on the system library path"));
    }
    boxes_.show(missingLibraryMessage(QString::fromStdString(sdk_.name()), places),
                MessageIcon::Critical, kErrorTitle);
}

QXStatus CameraConnection::startSdk() {
    QXVersionRecord version{};
    version.size = sizeof(QXVersionRecord);
    version.version = 6;
    return sdk_.StartSDK(&version, 0);
}

void CameraConnection::finishSdk() {
    const QXStatus status = sdk_.FinishSDK();
    if (status != QX_OK) {
        showCommunicationError(status);
    }
}

QXStatus CameraConnection::OpenCamera() {
    if (connected) {
        return QX_OK;
    }
    panel_.runCameraSelection(selectedDevice);
    if (selectedDevice.deviceType != QX_DEVICE_TYPE_CAMERA) {
        return -1;
    }
    QXStatus status = sdk_.OpenSource(&selectedDevice, &sourceHandle);
    if (status == QX_OK) {
        status = sdk_.RegisterEventCallbackFunction(sourceHandle, DeviceEventCallback,
                                                    kDeviceEventContext, &eventRegistration);
        if (status != QX_OK) {
            // Nothing else would ever close a source that is open but not connected.
            sdk_.CloseSource(sourceHandle);
            sourceHandle = 0;
            eventRegistration = 0;
        }
    } else {
        sourceHandle = 0;
    }
    if (status == QX_OK) {
        connected = true;
        return QX_OK;
    }
    showCommunicationError(status);
    return status;
}

void CameraConnection::CloseCamera() {
    if (!connected) {
        return;
    }
    QXStatus unregister = QX_OK;
    if (eventRegistration != 0) {
        unregister = sdk_.UnregisterEventCallbackFunction(sourceHandle, eventRegistration);
        eventRegistration = 0;
    }
    if (sourceHandle != 0) {
        sdk_.CloseSource(sourceHandle);
        sourceHandle = 0;
    }
    if (unregister != QX_OK) {
        showCommunicationError(unregister);
    }
    connected = false;
    selectedDevice.deviceType = 0;
}

QXStatus CameraConnection::StartReleaseControl() {
    QXHandle volumes = 0;
    bool holdingVolumes = false;
    QXStatus status = sdk_.LockUI(sourceHandle);
    if (status == QX_OK) {
        status = sdk_.EnumVolumeReset(sourceHandle, &volumes);
        holdingVolumes = status == QX_OK;
    }
    for (int walked = 0; status == QX_OK && walked < kMaxVolumes; ++walked) {
        QXHandle volume = 0;
        if (sdk_.EnumVolumeNext(volumes, &volume) != QX_OK) {
            break;  // the end of the list, not an error
        }
        QXVolumeRecord record{};
        status = sdk_.GetVolumeInfo(volume, &record);
        if (status == QX_OK && record.capacity != 0) {
            break;
        }
    }
    if (status == QX_OK) {
        holdingVolumes = false;
        status = sdk_.EnumVolumeRelease(volumes);
    }
    if (status == QX_OK) {
        status = sdk_.EnterReleaseControl(sourceHandle, ReleaseEventCallback, 0);
    }
    if (status == QX_OK) {
        panel_.setInformation(GetCameraInformation());
        status = sdk_.UnlockUI(sourceHandle);
        if (status == QX_OK) {
            return QX_OK;
        }
    }
    if (holdingVolumes) {
        sdk_.EnumVolumeRelease(volumes);
    }
    sdk_.UnlockUI(sourceHandle);
    showCommunicationError(status);
    return status;
}

void CameraConnection::StopReleaseControl() {
    const QXStatus status = sdk_.ExitReleaseControl(sourceHandle);
    if (status != QX_OK) {
        showCommunicationError(status);
    }
}

QString CameraConnection::GetCameraInformation() {
    refreshingInfo = true;
    QString text;
    const auto addLine = [&text](const QString& line) { text += line + kLineEnd; };
    const auto addError = [&](const char* function, QXStatus status) {
        if (errorKind(status) != QX_ERR_NOT_SUPPORTED) {
            addLine(
                QStringLiteral("<err>%1 =0x%2").arg(QLatin1String(function), hexStatus(status)));
        }
    };

    uint32_t quality = 0;
    uint32_t size = 0;
    QXStatus status = sdk_.GetImageFormatAttribute(sourceHandle, &quality, &size);
    if (status == QX_OK) {
        addLine(QStringLiteral("ImageQuality = ") + imageQualityName(quality));
        addLine(QStringLiteral("ImageSize = ") + imageSizeName(size));
        const int current = panel_.qualitySizeIndex();
        const int entry = qualitySizeEntryFor(quality, size, current);
        if (entry != current) {
            panel_.selectQualitySize(entry);
        }
        const int shown = panel_.qualitySizeIndex();
        sLastQuality = shown >= 0 ? qualitySizeEntries().at(shown) : QString();
    } else {
        addError("QXGetImageFormatAttribute", status);
    }

    manualMode = false;
    uint32_t mode = 0;
    status = sdk_.GetShootingMode(sourceHandle, &mode);
    if (status == QX_OK) {
        addLine(QStringLiteral("ShootingMode = ") + shootingModeName(mode));
        manualMode = isManualMode(mode);
    } else {
        addError("QXGetShootingMode", status);
    }

    uint32_t code = 0;
    if (sdk_.GetTvValue(sourceHandle, &code) == QX_OK) {
        const int entry = shutterSpeedEntryFor(code);
        if (entry >= 0 && entry != panel_.shutterSpeedIndex()) {
            panel_.selectShutterSpeed(entry);
        }
        const int shown = panel_.shutterSpeedIndex();
        sLastShutterSpeed = shown >= 0 ? shutterSpeedEntries().at(shown) : QString();
        addLine(QStringLiteral("Shutter Speed = ") + sLastShutterSpeed);
    }

    uint32_t shots = 0;
    status = sdk_.GetNumAvailableShot(sourceHandle, &shots);
    if (status == QX_OK) {
        addLine(QStringLiteral("NumAvailableShot = ") + QString::number(shots));
    } else {
        addError("QXGetNumAvailableShot", status);
    }

    refreshingInfo = false;
    return text;
}

void CameraConnection::connectClicked() {
    if (connected) {
        StopReleaseControl();
        CloseCamera();
        panel_.setConnectedControls(false);
        emit connectionChanged();
        return;
    }
    // Events left over from an earlier connection say nothing about the next one.
    pendingDeviceEvent = 0;
    pendingReleaseEvent = 0;
    if (OpenCamera() != QX_OK) {
        return;
    }
    if (StartReleaseControl() != QX_OK) {
        boxes_.show(kUnableToConnect);
        CloseCamera();
    } else {
        panel_.setConnectedControls(true);
        panel_.selectQualitySize(kEntrySmallNormal);
        panel_.selectShutterSpeed(kEntryThreeSeconds);
        panel_.focusReleaseButton();
    }
    emit connectionChanged();
}

void CameraConnection::qualitySizeChosen(const QString& text, int entry) {
    if (refreshingInfo || !connected || text == sLastQuality || entry < 0) {
        return;
    }
    sLastQuality = text;
    const FormatPair pair = formatPairFor(entry);
    const QXStatus status = sdk_.SetImageFormatAttribute(sourceHandle, pair.quality, pair.size);
    if (status != QX_OK) {
        showCommunicationError(status);
    }
    panel_.setInformation(GetCameraInformation());
}

void CameraConnection::shutterSpeedChosen(const QString& text, int entry) {
    if (refreshingInfo || !connected) {
        return;
    }
    if (!manualMode) {
        boxes_.show(kManualModeHint);
        return;
    }
    if (text == sLastShutterSpeed || entry < 0) {
        return;
    }
    sLastShutterSpeed = text;
    const QXStatus status = sdk_.SetTvValue(sourceHandle, shutterCodeFor(entry));
    if (status != QX_OK) {
        boxes_.show(statusMessage(kShutterSpeedError, status), MessageIcon::Critical, kErrorTitle);
    }
    panel_.setInformation(GetCameraInformation());
}

void CameraConnection::poll() {
    const int32_t deviceEvent = pendingDeviceEvent.exchange(0);
    const int32_t releaseEvent = pendingReleaseEvent.exchange(0);
    if ((static_cast<uint32_t>(deviceEvent) & QX_DEVICE_EVENT_CLASS_MASK) == QX_DEVICE_EVENT_GONE &&
        connected) {
        loseCamera();
        return;  // release events of a camera that is gone are moot
    }
    switch (releaseEvent) {
        case QX_RELEASE_EVENT_STATE_CHANGED:
            panel_.setInformation(GetCameraInformation());
            break;
        case QX_RELEASE_EVENT_DATA_READY:
            emit picturesReady(pendingReleaseCount.load());
            break;
        case QX_RELEASE_EVENT_RELEASE_REQUEST:
            emit releaseRequested();
            break;
        default:
            break;
    }
}

void CameraConnection::loseCamera() {
    if (!connected) {
        return;
    }
    connectClicked();
    emit cameraLost();
    boxes_.show(kCameraGone, MessageIcon::Critical);
}

}  // namespace sharpline
