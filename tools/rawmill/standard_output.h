#pragma once

namespace rawmill_tool {

// Flushes standard output; false, with a message on standard error, when what was printed did
// not all arrive (a full disk, /dev/full, a closed pipe).
bool flushStandardOutput();

}  // namespace rawmill_tool
