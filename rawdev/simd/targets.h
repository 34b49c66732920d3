#pragma once

// The vector kernels are compiled for several CPU targets; the best one the running CPU supports
// is chosen at the first call.

namespace rawmill {

// Name of the target the vector kernels run on now ("AVX2", "AVX3", "SSE4", "EMU128", ...).
const char* activeSimdTarget();

}  // namespace rawmill
