/*
 * Copies the caller's options over the start of a state, leaving its derived fields unchanged.
 */
#include "pipeline/develop_state.h"

#include <cstring>

namespace rawmill {

void loadOptionBlock(DevelopState& state, const uint8_t* developParams) {
    std::memcpy(stateBytes(state), developParams + kOptionBlockSource, kOptionBlockSize);
}

}  // namespace rawmill
