/*
 * Carries the development recorded in one picture over to a new request: the options record is
 * taken whole, while mode and bits give way to what the request states itself.
 */
#include "repeat_development.h"

#include "develop_jobs.h"
#include "development_record.h"
#include "file_checks.h"

namespace rawmill_tool {

bool repeatRecordedDevelopment(const DevelopRequest& request, DevelopParams& params, uint32_t& mode,
                               int& bits, std::string& error) {
    RecordedDevelopment recorded;
    if (!checkInputFile(request.paramsFromFile, error) ||
        !readRecordedDevelopment(request.paramsFromFile, recorded, error)) {
        return false;
    }
    params = recorded.record;
    mode = request.modeGiven ? request.mode : recorded.mode;
    bits = request.bitsGiven ? request.bits : recorded.bits;
    // Tested on the bits finally chosen, so a request for 8 passes even when the record says 16.
    if (bits == 16 && outputFormatFor(request) == PictureFormat::Jpeg) {
        error = request.paramsFromFile +
                " records a 16-bit development, and JPEG holds 8 bits: add --bits 8";
        return false;
    }
    return true;
}

}  // namespace rawmill_tool
