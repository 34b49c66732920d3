/*
 * Turns a result code into a short name and a one-line explanation through a linear search of one
 * constant table. The pointer handed out leads into that table, which lives as long as the
 * program, so the caller neither frees it nor has to copy the texts. Nothing here changes at run
 * time, so lookups may run on several threads at once.
 */
#include "entry/result_texts.h"

#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

// Entries need no particular order, but if a code were listed twice only the earlier text would be
// found. A code without an entry here gets the same null as a code from a caller's stream, so a
// new library code needs a line.
constexpr ResultText kResultTexts[] = {
    {RESULT_OK, "success", "the development finished"},
    {RESULT_BAD_TUNING, "bad colour tuning", "the colour tuning block has the wrong format"},
    {RESULT_BAD_DATA, "undecodable data", "the sensor data cannot be decoded"},
    {RESULT_NO_MEMORY, "out of memory", "a buffer could not be allocated"},
    {RESULT_BAD_MODE, "invalid mode", "invalid mode, too many inputs or unsupported sample width"},
    {RESULT_NOT_PRIMED, "not primed", "a pipeline component was stepped before priming"},
    {RESULT_IO_FAILURE, "temporary store failure", "a temporary store or plane cannot be made"},
    {RESULT_FILE_OPEN, "temporary file open failure", "a temporary file cannot be opened"},
    {RESULT_FILE_SEEK, "temporary file seek failure", "a temporary file cannot be positioned"},
    {RESULT_FILE_TELL, "temporary file tell failure", "a temporary file position cannot be read"},
    {RESULT_FILE_READ, "temporary file read failure", "a temporary file cannot be read"},
    {RESULT_FILE_WRITE, "temporary file write failure", "a temporary file cannot be written"},
    {RESULT_NOT_OWNED, "foreign block", "a block that the library did not allocate was released"},
    {RESULT_BAD_PARAMETER, "invalid parameter", "a parameter is invalid or unset"},
    {RESULT_MISSING, "missing argument",
     "an argument, stream function, input or storage is missing"},
    {RESULT_STOPPED, "stopped", "the caller's status query stopped the development"},
    {RESULT_BAD_FORMAT, "malformed container",
     "the file is not a readable RAW container or lacks a property"},
    {RESULT_DIRECTORY_TOO_LARGE, "container directory too large",
     "a container directory has too many entries"},
    {RESULT_READER_NO_MEMORY, "no memory for the container",
     "memory ran out while reading the container"},
    {RAWMILL_RESULT_BAD_STRUCT_SIZE, "unknown record size",
     "a record's size field is not one this library knows"},
    {RAWMILL_RESULT_BUFFER_TOO_SMALL, "buffer too small",
     "the caller's buffer cannot hold the result"},
};

}  // namespace

const ResultText* findResultText(int32_t code) {
    // The loop variable must stay a reference: its address is returned, and a copy would be gone
    // by then.
    for (const ResultText& text : kResultTexts) {
        if (text.code == code) {
            return &text;
        }
    }
    return nullptr;
}

}  // namespace rawmill
