#include "live_frames.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

LiveFrame fetchLiveFrame(SdkBackend& backend, QXHandle source, uint32_t after, uint32_t waitMs) {
    LiveFrame frame;
    frame.bytes.resize(4u << 20);
    frame.status = backend.fn<decltype(&QXGetLiveViewFrame)>("QXGetLiveViewFrame")(
        source, after, waitMs, frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size()),
        &frame.info);
    frame.bytes.resize(frame.status == QX_OK ? frame.info.size : 0);
    return frame;
}

LiveFrame liveFrameTakenAfter(SdkBackend& backend, QXHandle source, uint64_t since) {
    uint32_t after = 0;
    for (int tries = 0; tries < 200; ++tries) {
        LiveFrame frame = fetchLiveFrame(backend, source, after);
        if (frame.status != QX_OK || frame.info.timeMicroseconds >= since) {
            return frame;
        }
        after = frame.info.sequence;
    }
    return {};
}

uint64_t monotonicMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::optional<qxsim::Picture> decodeLiveFrame(const std::vector<uint8_t>& jpeg) {
    struct Failure {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    if (jpeg.empty()) {
        return std::nullopt;
    }
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Failure*>(common->err)->jump, 1);
    };
    failure.manager.emit_message = [](j_common_ptr, int) {};
    qxsim::Picture picture;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture.rgb[static_cast<size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    const bool whole = info.err->num_warnings == 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (!whole) {
        return std::nullopt;
    }
    return picture;
}
