// The board's own promises that the chip tests rely on: it starts blank on
// request, and it never outlives the test process that started it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool Ended(pid_t pid)
{
    const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// Kept memories across a restart are shown by the chip tests; a fresh start
// forgets them.
TEST(SimulatedBoard, StartsBlankOnRequest)
{
    TemporaryFolder folder;
    const fs::path board = folder.Path() / "board";
    const std::string direct = (folder.Path() / "direct.bin").string();
    const std::string log = (folder.Path() / "direct.log").string();
    std::string program(600, '\0');
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<char>(i * 31 + 7);
    std::ofstream(folder.Path() / "program.bin", std::ios::binary) << program;
    const std::string common = " -p m328p -D -q -U flash:";
    {
        SimulatedBoard first(board, BootLoader::Optiboot);
        ASSERT_EQ(RunAvrdudeDirectly("-c arduino -P " + first.Port() + common + "w:" +
                                         (folder.Path() / "program.bin").string() + ":r",
                                     log),
                  0)
            << ReadWhole(log) << first.Log();
    }
    SimulatedBoard blank(board, BootLoader::Optiboot, /*fresh=*/true);
    ASSERT_EQ(RunAvrdudeDirectly("-c arduino -P " + blank.Port() + common + "r:" + direct + ":r", log), 0)
        << ReadWhole(log) << blank.Log();
    const std::string bytes = ReadWhole(direct);
    ASSERT_EQ(bytes.size(), 0x8000u);
    EXPECT_EQ(bytes.substr(0, program.size()), std::string(program.size(), '\xff'));
    // The loader is back in its place.
    EXPECT_EQ(bytes.substr(0x7E00, 4), std::string("\x11\x24\x84\xB7", 4));
}

// A test process that dies with its board running (a crash, an assertion
// that ends it) takes the board with it.
TEST(SimulatedBoard, EndsWithTheProcessThatStartedIt)
{
    TemporaryFolder folder;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        pid_t board = -1;
        try {
            auto* left = new SimulatedBoard(folder.Path() / "board", BootLoader::Optiboot);
            board = left->Pid();
        } catch (...) {
        }
        [[maybe_unused]] ssize_t written = write(pipeEnds[1], &board, sizeof board);
        _exit(0);  // no destructor stops the board
    }
    close(pipeEnds[1]);
    pid_t board = -1;
    ASSERT_EQ(read(pipeEnds[0], &board, sizeof board), static_cast<ssize_t>(sizeof board));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_GT(board, 0) << "the board did not start";

    // Bounded for a busy machine; the board ends within milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Ended(board) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = Ended(board);
    if (!ended)
        kill(board, SIGKILL);
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace velmora::testing
