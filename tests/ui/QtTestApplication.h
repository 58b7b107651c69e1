#pragma once

#include <ostream>

#include <gtest/gtest.h>
#include <QString>

namespace velmora::testing {

// Registers the GoogleTest environment that makes the one QApplication of a
// test program: on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise. It is made when the tests run, not at load time, so listing the
// tests needs no display. Call it once per executable; `programName` becomes
// the application's argv[0].
::testing::Environment* AddQtApplicationEnvironment(const char* programName);

}  // namespace velmora::testing

// Readable failure messages. It stands in the global namespace, beside
// QString, where GoogleTest looks for it.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
