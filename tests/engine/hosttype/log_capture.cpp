// The hosttype tests read what identification tells the user: every text that
// reaches the message log window lands in capturedLog as well.
#include "tests/engine/hosttype/log_capture.h"

#include "log/message_log.h"

#include <gtest/gtest.h>

std::vector<std::string> capturedLog;

namespace {

class CaptureLog : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetLogWindowSink([](std::string_view text) { capturedLog.emplace_back(text); });
    }
};

const auto *const captureLog = ::testing::AddGlobalTestEnvironment(new CaptureLog);

} // namespace
