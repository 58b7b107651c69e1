#include "tests/board/SimulatedBoard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tool/PosixToolLauncher.h"
#include "tool/UserParams.h"

namespace velmora::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoaderFolder = "/usr/share/arduino/hardware/arduino/avr/bootloaders/";
// Generous bounds for a machine under load; a healthy board starts in
// milliseconds and stops at once.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(10);
constexpr auto kToolLimit = std::chrono::seconds(120);
constexpr auto kPoll = std::chrono::milliseconds(5);

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string BootLoaderPath(BootLoader loader)
{
    switch (loader) {
    case BootLoader::Optiboot:
        return std::string(kLoaderFolder) + "optiboot/optiboot_atmega328.hex";
    case BootLoader::AtmegaBoot:
        return std::string(kLoaderFolder) + "atmega/ATmegaBOOT_168_atmega328.hex";
    case BootLoader::None:
    case BootLoader::Isp:
        break;
    }
    return {};
}

SimulatedBoard::SimulatedBoard(fs::path folder, BootLoader loader, bool fresh)
    : folder_(std::move(folder)), loader_(loader)
{
    Start(fresh);
}

SimulatedBoard::SimulatedBoard(fs::path folder, UpdiChipOnBoard chip, bool fresh)
    : folder_(std::move(folder)), loader_(BootLoader::None), updiPart_(std::move(chip.part))
{
    Start(fresh);
}

SimulatedBoard::~SimulatedBoard() { Stop(); }

void SimulatedBoard::Restart(bool fresh)
{
    Stop();
    Start(fresh);
}

std::string SimulatedBoard::Log() const { return ReadText(folder_ / "board.log"); }

void SimulatedBoard::Start(bool fresh)
{
    fs::create_directories(folder_);
    const fs::path portFile = folder_ / "tty";
    fs::remove(portFile);

    std::vector<std::string> args = {VELMORA_SIM_BOARD, "--folder", folder_.string()};
    if (!updiPart_.empty())
        args.insert(args.end(), {"--updi", updiPart_});
    else if (loader_ == BootLoader::None)
        args.emplace_back("--mute");
    else if (loader_ == BootLoader::Isp)
        args.emplace_back("--isp");
    else
        args.insert(args.end(), {"--loader", BootLoaderPath(loader_)});
    if (fresh)
        args.emplace_back("--fresh");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string logPath = (folder_ / "board.log").string();

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start the simulated board");
    if (pid_ == 0) {
        // The board dies with the test process, whatever way that ends.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int input = open("/dev/null", O_RDONLY);
        if (log < 0 || input < 0)
            _exit(127);
        dup2(input, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execv(argv[0], argv.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!fs::exists(portFile)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the simulated board ended at its start:\n" + Log());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("the simulated board did not start:\n" + Log());
        }
        std::this_thread::sleep_for(kPoll);
    }
    port_ = ReadText(portFile);
    while (!port_.empty() && (port_.back() == '\n' || port_.back() == '\r'))
        port_.pop_back();
}

void SimulatedBoard::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    pid_ = -1;
    port_.clear();
}

int RunAvrdudeDirectly(const std::string& arguments, const std::string& logFile)
{
    const std::vector<std::string> words = SplitUserParams(arguments);
    PosixToolLauncher tool;
    if (!tool.Start("/usr/bin/avrdude", words, logFile))
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + kToolLimit;
    while (tool.Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            tool.Stop();
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return tool.ExitStatus().value_or(-1);
}

}  // namespace velmora::testing
