#pragma once

#include <cstddef>
#include <cstdint>

namespace rawmill {

// Room a caller gives for a temporary path (the longest accepted path is 255 characters).
inline constexpr size_t kTemporaryNameCapacity = 260;

// Writes into `name` a fresh path in `folder` (empty or null: $TMPDIR, else /tmp) beginning
// with "_dv" and made distinct by the module-wide counter. The file is created empty, exclusively
// and private to the owner, so the name cannot be taken over before the library opens it; the
// buffer that uses it deletes it on release. Returns 0, or RESULT_IO_FAILURE when the folder
// is unusable or the path would exceed 255 characters (then `name` is empty and no file exists).
[[nodiscard]] int32_t makeTemporaryName(const char* folder, char* name,
                                        size_t capacity = kTemporaryNameCapacity);

// A temporary work file made as makeTemporaryName makes one and unlinked at once, so that it
// vanishes with its descriptor even when the process is killed: the open descriptor (read and
// write), or -1 when the folder is unusable.
[[nodiscard]] int openUnnamedTemporaryFile(const char* folder);

// The folder temporary files go to when none is given.
const char* temporaryFolder();

}  // namespace rawmill
