/*
 * Turns an SDK status into the sentence shown to the user and sorts out the failures worth
 * retrying. The messages are built in layers: a plain text is picked by status, the code is
 * appended, and an optional first sentence goes in front. Both the texts and the retry test look
 * at Sharpline's own library statuses as well as at the SDK's error kinds.
 */
#include "camera/status_messages.h"

#include "camera/camera_settings.h"
#include "camera/qxsdk_library.h"

namespace sharpline {
namespace {

QString plainText(QXStatus status) {
    // The two library statuses are compared whole and before the switch, so they get their own
    // texts whatever errorKind() makes of them.
    if (status == kLibraryNotFound) {
        return QStringLiteral("The camera library could not be loaded. Reinstall Sharpline.");
    }
    if (status == kFunctionNotFound) {
        return QStringLiteral(
            "The camera library lacks a function Sharpline needs. Install the camera library "
            "that came with this version of Sharpline.");
    }
    // Only the kind selects the text, so statuses of one kind share a sentence; withCode() still
    // prints the status it was given.
    switch (errorKind(status)) {
        case QX_ERR_INTERNAL:
            return QStringLiteral(
                "The camera library failed. Disconnect, switch the camera off and on, and connect "
                "again.");
        case QX_ERR_INVALID_PARAMETER:
            return QStringLiteral(
                "The camera refused a value it was sent. Try again; if it happens again, "
                "disconnect and connect again.");
        case QX_ERR_INVALID_HANDLE:
            return QStringLiteral(
                "The connection to the camera is no longer valid. Disconnect and connect again.");
        case QX_ERR_NO_DATA:
            return QStringLiteral("The camera had no picture to hand over. Take the shot again.");
        case QX_ERR_NOT_SUPPORTED:
            return QStringLiteral("The camera does not support this.");
        case QX_ERR_BUSY:
            return QStringLiteral(
                "The camera is busy (still saving, focusing or exposing). Wait a moment and try "
                "again.");
        case QX_ERR_DEVICE_GONE:
            return QStringLiteral(
                "The camera is no longer connected. Check its cable or network and that it is "
                "switched on, then connect again.");
        case QX_ERR_NOT_STARTED:
            return QStringLiteral("The camera library is not started. Restart Sharpline.");
        case QX_ERR_WRONG_MODE:
            return QStringLiteral(
                "The camera's mode does not allow this. Set the camera to Manual (M) and try "
                "again.");
        case QX_ERR_FILE:
            return QStringLiteral(
                "The picture could not be written: the save folder is full or cannot be written. "
                "Free some space or choose another folder.");
        case QX_ERR_TIMEOUT:
            return QStringLiteral(
                "The camera did not answer in time. Check its connection and try again.");
        case QX_ERR_CARD_FULL:
            return QStringLiteral(
                "The camera's memory card is full. Free space on the card or put in another one.");
        // Any kind without a case above ends here, so the user always gets a sentence and a code.
        default:
            return QStringLiteral(
                "The camera reported an unexpected error. Switch the camera off and on and try "
                "again.");
    }
}

QString withCode(const QString& text, QXStatus status) {
    return text + QStringLiteral(" ErrorCode = 0x") + hexStatus(status);
}

}  // namespace

QString statusMessage(QXStatus status) {
    return withCode(plainText(status), status);
}

// The step must be a complete sentence with its own full stop, since only a space is added: "The
// shot was not taken." is followed directly by the plain text and the code.
QString statusMessage(const QString& step, QXStatus status) {
    return step + QLatin1Char(' ') + statusMessage(status);
}

// Both values go into one arg() call, so a "%2" inside the library name is not taken for a
// placeholder. The message carries the same code as the shorter text for kLibraryNotFound.
QString missingLibraryMessage(const QString& library, const QStringList& placesLooked) {
    return withCode(QStringLiteral("The camera library \"%1\" could not be found. Looked for it "
                                   "at:\n%2\nInstall it there, or start Sharpline with a camera "
                                   "library that is present (--sdk).")
                        .arg(library, placesLooked.join(QLatin1Char('\n'))),
                    kLibraryNotFound);
}

bool isTransientStatus(QXStatus status) {
    const uint32_t kind = errorKind(status);
    // The library statuses are ruled out by their whole value, so a library that failed to load
    // never counts as transient, even if its kind were to match busy or timeout.
    return status != kLibraryNotFound && status != kFunctionNotFound &&
           (kind == QX_ERR_BUSY || kind == QX_ERR_TIMEOUT);
}

}  // namespace sharpline
