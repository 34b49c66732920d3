// The stock gphoto2 program drives the PTP/IP camera through libgphoto2's own PTP/IP driver.
#include "camera_model.h"
#include "jpeg_check.h"
#include "ptpip_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

// Runs a program in `folder`, killing it after `limit`; its exit status, or -1.
int runWithLimit(const std::vector<std::string>& args, const std::filesystem::path& folder,
                 std::chrono::seconds limit) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    std::filesystem::current_path(previous);
    if (spawned != 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a child process
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Gphoto2CommandLineTest, CaptureImageAndDownloadFetchesAJpegThatDecodes) {
    ptpcam::CameraModel model;
    ptpcam::PtpIpServer camera(model);
    ASSERT_TRUE(camera.start(0));
    const auto folder =
        std::filesystem::temp_directory_path() / ("ptpip-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The event connection goes to the port after the second colon; libgphoto2 2.5.30 would
    // otherwise try 15740.
    const std::string port =
        "ptpip:127.0.0.1:" + std::to_string(camera.port()) + ":" + std::to_string(camera.port());
    const int status = runWithLimit({"gphoto2", "--camera", "PTP/IP Camera", "--port", port,
                                     "--capture-image-and-download", "--filename", "shot.jpg"},
                                    folder, std::chrono::seconds(40));
    EXPECT_EQ(status, 0);
    const auto size = decodeJpeg((folder / "shot.jpg").string());
    EXPECT_EQ(size, (std::pair{3072, 2048}));
    EXPECT_EQ(model.objectCount(), 0u);  // the program deletes what it downloaded
    std::filesystem::remove_all(folder);
}

}  // namespace
