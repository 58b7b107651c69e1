#include "ui/SessionEnd.h"

#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>

namespace {

// The signal only notes itself; the close runs from the event loop, once per
// batch of signals, and with the watch gone the signals are the system's again.
TEST(SessionEnd, ASignalClosesFromTheEventLoop)
{
    for (int signal : {SIGTERM, SIGINT}) {
        int closes = 0;
        {
            SessionEnd watch([&closes] { ++closes; });
            watch.Ready();
            ASSERT_EQ(raise(signal), 0);
            EXPECT_EQ(closes, 0);
            QCoreApplication::processEvents();
            EXPECT_EQ(closes, 1) << signal;
            QCoreApplication::processEvents();
            EXPECT_EQ(closes, 1) << signal;
        }
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

// Held back while the windows are made, a signal arrives when they are ready.
TEST(SessionEnd, ASignalHeldBackDuringStartUpArrivesOnceReady)
{
    int closes = 0;
    SessionEnd::BlockSignals();
    SessionEnd watch([&closes] { ++closes; });
    ASSERT_EQ(raise(SIGTERM), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 0);
    watch.Ready();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

}  // namespace
