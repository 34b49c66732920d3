// A full-size development whose row bands start while the sensor data are still being decoded:
// the decoder runs on the caller's thread (the only one that calls the source) into a plane
// feed, and each band worker waits for the lines it reads. The result, the calls the caller's
// streams see and the codes of every failure are those of decoding first and developing after.
#pragma once

#include <cstdint>
#include <memory>

#include "buffers/work_buffer.h"
#include "entry/plane_feed.h"
#include "entry/row_bands.h"
#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "pipeline/develop_context.h"
#include "pipeline/develop_state.h"
#include "rawmill/rawmill.h"

namespace rawmill {

class OverlappedDevelopment {
  public:
    // Whether the development can overlap the decode: more than one thread, a memory plane the
    // feed suits and a destination with the functions delivery needs (otherwise the plain path
    // is taken, which also reports what is missing).
    static bool suits(const WorkBuffer* plane, const PlaneGeometry& full,
                      const PictureProperties& properties, const StreamInterface* destination,
                      int32_t threads);

    // `context` holds the call's options (and the quick mode's changes) and outlives this;
    // `optionBlock` is the caller's record seen from its byte 6, as runDevelopment takes it.
    OverlappedDevelopment(DevelopContext& context, WorkBuffer* plane, const PlaneGeometry& full,
                          const PictureProperties& properties, const uint16_t blackLevels[4],
                          uint8_t* optionBlock, int32_t pictureType);
    // Abandons the feed, so that waiting workers end, then joins them.
    ~OverlappedDevelopment();
    OverlappedDevelopment(const OverlappedDevelopment&) = delete;
    OverlappedDevelopment& operator=(const OverlappedDevelopment&) = delete;

    // Derives the parameters, starts the bands and decodes `source` into the plane with its
    // black level taken off and its borders filled: 0 or the decoder's failure.
    [[nodiscard]] int32_t decode(StreamInterface* source);

    // After a decode without failure or stop: the development's result, delivered to
    // `destination` as runDevelopment delivers it.
    [[nodiscard]] int32_t develop(StreamInterface* destination);

  private:
    WorkBuffer* plane_;
    const PlaneGeometry full_;
    const PictureProperties& properties_;
    uint8_t* optionBlock_;
    int32_t outputMode_;
    DevelopContext& context_;
    uint8_t derivedBlock_[kGainsBlockEnd];  // the option block as deriving leaves it
    int32_t derived_ = RESULT_OK;
    bool started_ = false;
    PlaneFeed feed_;
    std::unique_ptr<BandDevelopment> bands_;  // after feed_: its workers end before it goes
};

}  // namespace rawmill
