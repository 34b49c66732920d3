#pragma once

#include <cstdint>

#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Extra bytes the plane's trial allocation asks for: the plane stays in memory only when this
// much more than itself can be had, so the development still finds room for its lines.
inline constexpr uint32_t kPlaneMemoryReserve = 5242880;

// The export's whole work. Same arguments and results, with the thread count (1..kMaxThreads)
// the caller chose; may throw std::bad_alloc, which the export turns into RESULT_NO_MEMORY.
// Every work buffer made here is released and every temporary file deleted before it returns
// or throws.
[[nodiscard]] int32_t developPicture(StreamInterface* source, uint32_t mode, int32_t pictureType,
                                     DevelopParams* params, StreamInterface* destination,
                                     StatusQuery statusQuery, int32_t statusContext,
                                     int32_t threads);

// Applies the defaults (when `optionsValid` is not 1) and the two white-balance-block rules to
// the caller's record.
void applyOptionDefaults(DevelopParams& params);

// 0 when the planes built from `g` can be developed: an even sensor of at least 48 x 48 and an
// output window inside it of at least 12 x 12; RESULT_BAD_FORMAT otherwise.
[[nodiscard]] int32_t checkPlaneGeometry(const PictureGeometry& g);

// Platforms with a wait cursor show it here; this one has none to show.
void showWaitCursor();

}  // namespace rawmill
