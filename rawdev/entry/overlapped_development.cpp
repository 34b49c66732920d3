/*
 * Runs the decoder on the caller's thread while band workers already develop the lines it has
 * finished. decode() derives the parameters, starts the workers and fills the plane through the
 * feed; develop() then delivers the rows. Failures of deriving or starting are kept in members and
 * come out only in develop(), so a decoder failure is reported ahead of them.
 */
#include "entry/overlapped_development.h"

#include <cstring>
#include <new>

#include "entry/run_development.h"
#include "input/decoder.h"
#include "pipeline/develop_parameters.h"

namespace rawmill {

bool OverlappedDevelopment::suits(const WorkBuffer* plane, const PlaneGeometry& full,
                                  const PictureProperties& properties,
                                  const StreamInterface* destination, int32_t threads) {
    return developmentThreadsFor(properties.geometry, threads) > 1 &&
           PlaneFeed::suits(plane, full) && destination->open != nullptr &&
           destination->write != nullptr && destination->close != nullptr;
}

// suits() must have accepted the plane first, as the feed takes its context for a MemoryStore
// unchecked. No worker starts here.
OverlappedDevelopment::OverlappedDevelopment(DevelopContext& context, WorkBuffer* plane,
                                             const PlaneGeometry& full,
                                             const PictureProperties& properties,
                                             const uint16_t blackLevels[4], uint8_t* optionBlock,
                                             int32_t pictureType)
    : plane_(plane),
      full_(full),
      properties_(properties),
      optionBlock_(optionBlock),
      outputMode_((pictureType & 0xFF) == OUTPUT_RGB16 ? 2 : 1),
      context_(context),
      feed_(plane, full, blackLevels) {}

OverlappedDevelopment::~OverlappedDevelopment() {
    // Joining first could hang on a worker still blocked in waitForBytes().
    feed_.abandon();
    bands_.reset();
}

int32_t OverlappedDevelopment::decode(StreamInterface* source) {
    // The workers build their graphs from the derived parameters, so deriving comes first; the
    // caller's record learns the outcome only where the plain path would derive.
    std::memcpy(derivedBlock_, optionBlock_, sizeof derivedBlock_);
    // Works on a private copy, so the caller's record stays untouched if the decode fails.
    derived_ =
        deriveDevelopParameters(context_.state, context_.tuning, &properties_, derivedBlock_);
    if (derived_ == RESULT_OK) {
        try {
            bands_ = std::make_unique<BandDevelopment>(
                plane_, properties_.geometry, outputMode_, context_.state,
                developmentThreadsFor(properties_.geometry, context_.threads), &feed_);
            started_ = bands_->start();
        } catch (const std::bad_alloc&) {
            // Not returned yet: the decode still runs, and `started_` keeps develop() from using a
            // null `bands_`.
            started_ = false;
        }
    }
    const int32_t decoded = decodeSensorData(source, full_, properties_, feed_.decoderTarget());
    if (decoded != RESULT_OK) {
        // Workers may be waiting for lines that will now never arrive.
        feed_.abandon();
    }
    return decoded;
}

int32_t OverlappedDevelopment::develop(StreamInterface* destination) {
    // Only the gains range goes back to the caller, and it does so even when deriving failed.
    std::memcpy(optionBlock_ + kGainsBlockStart, derivedBlock_ + kGainsBlockStart,
                kGainsBlockEnd - kGainsBlockStart);
    if (derived_ != RESULT_OK) {
        return derived_;
    }
    return deliverDevelopment(destination, [&] {
        // As the plain path: no worker, no rows, once the destination is open.
        return started_ ? bands_->deliver(destination) : RESULT_NO_MEMORY;
    });
}

}  // namespace rawmill
