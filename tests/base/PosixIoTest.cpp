#include "base/PosixIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace velmora {
namespace {

std::atomic<int> handled{0};

extern "C" void CountSignal(int) { handled.fetch_add(1); }

// A pipe whose ends close with the test.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe()
    {
        CloseReadEnd();
        CloseWriteEnd();
    }
    void CloseReadEnd()
    {
        if (ends[0] >= 0)
            ::close(ends[0]);
        ends[0] = -1;
    }
    void CloseWriteEnd()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

// Signals for the calling thread, with a handler installed without
// SA_RESTART, so that a read or write they catch blocked returns EINTR (or a
// short count). The helper thread keeps sending them until the blocked call
// has been hit several times, then does its part of the exchange.
class SignalStorm {
public:
    SignalStorm() : target_(::pthread_self())
    {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &previous_);
    }
    ~SignalStorm() { ::sigaction(SIGUSR1, &previous_, nullptr); }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    // Sends signals to the thread that made the storm until it has handled
    // `count` more of them.
    void Send(int count) const
    {
        const int until = handled.load() + count;
        while (handled.load() < until) {
            ::pthread_kill(target_, SIGUSR1);
            std::this_thread::yield();
        }
    }

private:
    pthread_t target_;
    struct sigaction previous_ {};
};

TEST(PosixIoTest, AReadInterruptedBySignalsGoesOnToTheEnd)
{
    Pipe pipe;
    // Less than a pipe holds, so that the writer never waits for the reader.
    const std::string text(60000, 'r');
    const SignalStorm storm;
    std::thread writer([&] {
        storm.Send(20);  // the reader is blocked on the empty pipe by now, or soon
        EXPECT_TRUE(WriteAll(pipe.ends[1], text.data(), text.size() / 2));
        storm.Send(20);
        EXPECT_TRUE(WriteAll(pipe.ends[1], text.data() + text.size() / 2, text.size() - text.size() / 2));
        pipe.CloseWriteEnd();
    });
    std::string got(text.size() + 10, '\0');
    const std::size_t count = ReadUpTo(pipe.ends[0], got.data(), got.size());
    writer.join();
    got.resize(count);
    EXPECT_EQ(got, text);
}

TEST(PosixIoTest, AWriteInterruptedBySignalsGoesOnThroughShortWrites)
{
    Pipe pipe;
    std::string text;
    for (int i = 0; text.size() < 1000000; ++i)
        text += std::to_string(i) + ',';
    const SignalStorm storm;
    std::string got;
    std::thread reader([&] {
        // The pipe holds 64 KiB: the writer is blocked on the full pipe soon.
        storm.Send(20);
        std::vector<char> block(4096);
        for (;;) {
            const ssize_t n = ReadSome(pipe.ends[0], block.data(), block.size());
            if (n <= 0)
                break;
            got.append(block.data(), static_cast<std::size_t>(n));
        }
    });
    EXPECT_TRUE(WriteAll(pipe.ends[1], text.data(), text.size()));
    pipe.CloseWriteEnd();
    reader.join();
    EXPECT_EQ(got, text);
}

TEST(PosixIoTest, EndsAndFailures)
{
    // Fewer bytes than asked for at the end of the file.
    Pipe pipe;
    ASSERT_TRUE(WriteAll(pipe.ends[1], "abc", 3));
    pipe.CloseWriteEnd();
    char bytes[8] = {};
    EXPECT_EQ(ReadUpTo(pipe.ends[0], bytes, sizeof bytes), 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(ReadSome(pipe.ends[0], bytes, sizeof bytes), 0);
    // A read and a write that fail.
    EXPECT_EQ(ReadUpTo(-1, bytes, sizeof bytes), 0u);
    EXPECT_LT(ReadSome(-1, bytes, sizeof bytes), 0);
    EXPECT_FALSE(WriteAll(-1, "x", 1));
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_FALSE(WriteAll(full, "x", 1));  // as on a full disk
        ::close(full);
    }
    EXPECT_TRUE(WriteAll(-1, "", 0)) << "nothing to write is no failure";
}

}  // namespace
}  // namespace velmora
