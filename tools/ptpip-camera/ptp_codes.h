/*
 * Gives names to the numbers that travel in PTP/IP packets, so that packet framing, request
 * dispatch and replies refer to the same values. Packet types are 32-bit because the packet header
 * carries the type as a 32-bit field, while operation, response and event codes are 16-bit fields
 * inside packet bodies. The groups sit in separate namespaces because a name can recur with a
 * different number. Both ends must agree on the values, so changing one breaks the exchange with a
 * host.
 */
#pragma once

#include <cstdint>

// The PTP and PTP/IP numbers the test camera speaks (ISO 15740 and the PTP/IP standard).
namespace ptpcam {

namespace packet {
// A command connection opens with types 1 and 2, an event connection with 3 and 4; type 5 refuses
// an opening.
inline constexpr uint32_t kInitCommandRequest = 1;
inline constexpr uint32_t kInitCommandAck = 2;
inline constexpr uint32_t kInitEventRequest = 3;
inline constexpr uint32_t kInitEventAck = 4;
inline constexpr uint32_t kInitFail = 5;
inline constexpr uint32_t kOperationRequest = 6;
inline constexpr uint32_t kOperationResponse = 7;
inline constexpr uint32_t kEvent = 8;
inline constexpr uint32_t kStartData = 9;
inline constexpr uint32_t kData = 10;
inline constexpr uint32_t kCancel = 11;
inline constexpr uint32_t kEndData = 12;
}  // namespace packet

namespace op {
inline constexpr uint16_t kGetDeviceInfo = 0x1001;
inline constexpr uint16_t kOpenSession = 0x1002;
inline constexpr uint16_t kCloseSession = 0x1003;
inline constexpr uint16_t kGetStorageIDs = 0x1004;
inline constexpr uint16_t kGetStorageInfo = 0x1005;
inline constexpr uint16_t kGetNumObjects = 0x1006;
inline constexpr uint16_t kGetObjectHandles = 0x1007;
inline constexpr uint16_t kGetObjectInfo = 0x1008;
inline constexpr uint16_t kGetObject = 0x1009;
inline constexpr uint16_t kGetThumb = 0x100A;
inline constexpr uint16_t kDeleteObject = 0x100B;
inline constexpr uint16_t kInitiateCapture = 0x100E;
inline constexpr uint16_t kGetDevicePropDesc = 0x1014;
inline constexpr uint16_t kGetDevicePropValue = 0x1015;
inline constexpr uint16_t kSetDevicePropValue = 0x1016;
}  // namespace op

namespace rc {
// In PtpIpServer::handle, the helper that attaches data sends a data phase with this code alone;
// an error code goes out as a bare response.
inline constexpr uint16_t kOk = 0x2001;
inline constexpr uint16_t kGeneralError = 0x2002;
inline constexpr uint16_t kSessionNotOpen = 0x2003;
inline constexpr uint16_t kOperationNotSupported = 0x2005;
inline constexpr uint16_t kParameterNotSupported = 0x2006;
inline constexpr uint16_t kInvalidStorageId = 0x2008;
inline constexpr uint16_t kInvalidObjectHandle = 0x2009;
inline constexpr uint16_t kDevicePropNotSupported = 0x200A;
inline constexpr uint16_t kStoreFull = 0x200C;
inline constexpr uint16_t kNoThumbnailPresent = 0x2010;
inline constexpr uint16_t kDeviceBusy = 0x2019;
inline constexpr uint16_t kInvalidDevicePropValue = 0x201C;
inline constexpr uint16_t kSessionAlreadyOpen = 0x201E;
}  // namespace rc

namespace event {
inline constexpr uint16_t kObjectAdded = 0x4002;
// Not the same number as rc::kStoreFull: that one refuses an InitiateCapture request, this one
// reports a capture, already accepted, that yielded no object.
inline constexpr uint16_t kStoreFull = 0x400A;
inline constexpr uint16_t kCaptureComplete = 0x400D;
}  // namespace event

namespace prop {
inline constexpr uint16_t kImageSize = 0x5003;
inline constexpr uint16_t kCompressionSetting = 0x5004;
inline constexpr uint16_t kExposureTime = 0x500D;
inline constexpr uint16_t kExposureProgramMode = 0x500E;
}  // namespace prop

namespace datatype {
inline constexpr uint16_t kUint8 = 0x0002;
inline constexpr uint16_t kUint16 = 0x0004;
inline constexpr uint16_t kUint32 = 0x0006;
inline constexpr uint16_t kString = 0xFFFF;
}  // namespace datatype

namespace format {
inline constexpr uint16_t kUndefined = 0x3000;
inline constexpr uint16_t kExifJpeg = 0x3801;
}  // namespace format

}  // namespace ptpcam
