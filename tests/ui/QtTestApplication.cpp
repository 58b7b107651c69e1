#include "tests/ui/QtTestApplication.h"

#include <memory>
#include <string>

#include <QApplication>

namespace velmora::testing {

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(const char* programName) : name_(programName) {}

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps argc and argv for its whole life.
        argv_[0] = name_.data();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace

::testing::Environment* AddQtApplicationEnvironment(const char* programName)
{
    return ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment(programName));
}

}  // namespace velmora::testing
