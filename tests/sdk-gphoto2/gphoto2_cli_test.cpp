// The stock gphoto2 program drives the PTP/IP camera through libgphoto2's own PTP/IP driver.
#include "jpeg_check.h"
#include "nikon_dialect.h"
#include "ptpip_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves it to the program to declare this; it hands the test's own environment to the
// children.
extern char** environ;

namespace {

// Runs a program in `folder`, killing it after `limit`; its exit status, or -1.
int runWithLimit(const std::vector<std::string>& args, const std::filesystem::path& folder,
                 std::chrono::seconds limit) {
    // These pointers lead into the strings of args, which must stay alive until the spawn. The
    // null pointer added last marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The child starts in the directory that is current at the spawn, so it is switched just
    // around that call. It belongs to the whole process, so no other thread may depend on it
    // meanwhile.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t child = 0;
    // This variant searches PATH, which lets callers name just gphoto2; start() below does not
    // search and needs a path.
    const int spawned = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    std::filesystem::current_path(previous);
    if (spawned != 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG the call returns 0 for as long as the child is still running.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie until the test
            // process ends.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a child process
    }
    // A child ended by a signal has no exit status and gives -1, the same as a failed spawn or a
    // timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a program in the background; its process id, or -1.
pid_t start(const std::vector<std::string>& args) {
    // The caller owns the process and has to end it with kill and collect it with waitpid.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    return posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

// The port the camera program wrote, once it has (at most `limit` later); 0 if it never did.
int waitForPort(const std::filesystem::path& file, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is opened anew each round; while it is missing or empty the read fails and the
        // loop tries again.
        std::ifstream in(file);
        int port = 0;
        if (in >> port && port > 0) {
            return port;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling another process
    }
    return 0;
}

TEST(Gphoto2CommandLineTest, CaptureImageAndDownloadFetchesAJpegThatDecodes) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("ptpip-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Port 0 asks for a free port, so the test learns the real one from the port file.
    const pid_t camera =
        start({PTPIP_CAMERA_PATH, "--port", "0", "--port-file", (folder / "port").string()});
    ASSERT_GT(camera, 0);
    const int port = waitForPort(folder / "port", std::chrono::seconds(20));
    // From here on failures do not leave the test, so the camera process is still stopped and
    // collected further down.
    EXPECT_GT(port, 0);
    // The event connection goes to the port after the second colon; libgphoto2 2.5.30 would
    // otherwise try 15740.
    const std::string address =
        "ptpip:127.0.0.1:" + std::to_string(port) + ":" + std::to_string(port);
    // Without a port gphoto2 is not started, and the -1 fails the status check after the camera
    // has been ended.
    const int status =
        port > 0 ? runWithLimit({"gphoto2", "--camera", "PTP/IP Camera", "--port", address,
                                 "--capture-image-and-download", "--filename", "shot.jpg"},
                                folder, std::chrono::seconds(40))
                 : -1;
    kill(camera, SIGTERM);
    int cameraStatus = 0;
    waitpid(camera, &cameraStatus, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decodeJpeg((folder / "shot.jpg").string()), (std::pair{3072, 2048}));
    // SIGTERM ends the camera cleanly.
    EXPECT_TRUE(WIFEXITED(cameraStatus) && WEXITSTATUS(cameraStatus) == 0);
    std::filesystem::remove_all(folder);
}

// The port stands twice because the command and the event connection both go to it: port 5000
// gives an address ending in :5000:5000.
std::string ptpipAddress(int port) {
    return "ptpip:127.0.0.1:" + std::to_string(port) + ":" + std::to_string(port);
}

TEST(Gphoto2CommandLineTest, CapturePreviewWritesALiveFrameThatDecodes) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("ptpip-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const pid_t camera = start(
        {PTPIP_CAMERA_PATH, "--nikon", "--port", "0", "--port-file", (folder / "port").string()});
    ASSERT_GT(camera, 0);
    const int port = waitForPort(folder / "port", std::chrono::seconds(20));
    EXPECT_GT(port, 0);
    // No file name is passed, so gphoto2 picks capture_preview.jpg in its working directory, which
    // is why it runs in the test's folder.
    const int status = port > 0 ? runWithLimit({"gphoto2", "--camera", "PTP/IP Camera", "--port",
                                                ptpipAddress(port), "--capture-preview"},
                                               folder, std::chrono::seconds(40))
                                : -1;
    kill(camera, SIGTERM);
    waitpid(camera, nullptr, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decodeJpeg((folder / "capture_preview.jpg").string()), (std::pair{1024, 683}));
    std::filesystem::remove_all(folder);
}

TEST(Gphoto2CommandLineTest, ManualFocusDriveMovesTheLens) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("ptpip-mfdrive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The camera runs inside the test process here, so the lens can be read directly. The model is
    // declared before the server that is built on it and so outlives it.
    ptpcam::CameraModel model;
    ptpcam::PtpIpServer server(model);
    ptpcam::NikonDialect& dialect = server.speakNikon();
    ASSERT_TRUE(server.start(0));
    // Taken before the drive as the reference for the blur that moving the lens adds.
    const double sharpBlur = dialect.blurRadius();
    // The lens moves only in live view, which the preview turns on.
    const int status =
        runWithLimit({"gphoto2", "--camera", "PTP/IP Camera", "--port", ptpipAddress(server.port()),
                      "--capture-preview", "--set-config", "manualfocusdrive=-300"},
                     folder, std::chrono::seconds(40));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dialect.opticalPosition(), 200);
    EXPECT_GT(dialect.blurRadius(), sharpBlur + 10);
    // Without live view the camera refuses, and gphoto2 says so.
    server.disconnect();
    EXPECT_NE(runWithLimit({"gphoto2", "--camera", "PTP/IP Camera", "--port",
                            ptpipAddress(server.port()), "--set-config", "manualfocusdrive=100"},
                           folder, std::chrono::seconds(40)),
              0);
    // The lens still stands where the first drive left it, so the refused drive moved nothing.
    EXPECT_EQ(dialect.opticalPosition(), 200);
    server.stop();
    std::filesystem::remove_all(folder);
}

TEST(Gphoto2CommandLineTest, CameraProgramRefusesBadArguments) {
    // The cases are a port above the highest possible 65535, an option without its value and an
    // unknown option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--port", "70000"}, {"--port"}, {"--colour", "red"}}) {
        std::vector<std::string> command{PTPIP_CAMERA_PATH};
        command.insert(command.end(), args.begin(), args.end());
        // Exit status 2 comes from the program itself; runWithLimit's own failures give -1 and
        // cannot pass for a refusal.
        EXPECT_EQ(
            runWithLimit(command, std::filesystem::temp_directory_path(), std::chrono::seconds(10)),
            2);
    }
}

}  // namespace
