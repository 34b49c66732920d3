/*
 * Checks the exact text built for a failed call, its cut at the buffer's capacity, and the copy
 * that goes to standard error with the system's text for errno.
 */
#include "input/log_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rawmill {
namespace {

TEST(LogMessageTest, LevelNameCaptionMessageAndSystemText) {
    const std::string system = std::strerror(ENOMEM);
    struct Case {
        int level;
        std::string expected;
    };
    // Only levels 0 to 3 have a name in front; 4, 7 and -1 give the line without one. The system
    // text follows the newline and gets none of its own.
    const Case cases[] = {
        {0, "TRACE QUARL: HeapFree () failed.\n"}, {1, "WARNING QUARL: HeapFree () failed.\n"},
        {2, "ERROR QUARL: HeapFree () failed.\n"}, {3, "FATAL QUARL: HeapFree () failed.\n"},
        {4, "QUARL: HeapFree () failed.\n"},       {7, "QUARL: HeapFree () failed.\n"},
        {-1, "QUARL: HeapFree () failed.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composeMessage("QUARL", c.level, "HeapFree () failed.", ENOMEM),
                  c.expected + system)
            << c.level;
    }
}

TEST(LogMessageTest, LongMessagesAreCutToTheBuffer) {
    const std::string longMessage(1000, 'm');
    const std::string text = composeMessage("QUARL", 2, longMessage.c_str(), ENOMEM);
    EXPECT_EQ(text.size(), kMessageCapacity - 1);
    EXPECT_EQ(text.rfind("ERROR QUARL: mmm", 0), 0u);
}

TEST(LogMessageTest, ShowMessageWritesToStandardError) {
    ::testing::internal::CaptureStderr();
    // showMessage takes no error number but reads errno, so it is set after the capture starts,
    // whose own system calls could change it.
    errno = EACCES;
    showMessage("QUARL", 2, "HeapFree () failed.");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output,
              "ERROR QUARL: HeapFree () failed.\n" + std::string(std::strerror(EACCES)) + "\n");
}

}  // namespace
}  // namespace rawmill
