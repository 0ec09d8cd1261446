// The command-line transfer in-process, against pyftpdlib, with the log at hand.
#include "config/settings_store.h"
#include "engine/session_state.h"
#include "shell/command_line_transfer.h"
#include "shell/message_log.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/ftp_servers.h"

#include <fstream>

using namespace testsupport;

namespace {

// Joins the message history into one text, a message per line, so that a failed check can print
// what the transfer reported.
std::string Log()
{
    std::string all;
    for (const auto &line : MessageHistory())
        all += line + "\n";
    return all;
}

class CommandLineTransferTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        std::filesystem::create_directories(serverRoot_.path() / "pub");
        // One CRLF and one bare LF: the byte comparison in the test fails if either ending is
        // translated.
        WriteFileBytes(serverRoot_.path() / "pub" / "readme.txt", "hello\r\nworld\n");
        server_ = std::make_unique<PyFtpServer>(serverRoot_.path(), "user", "secret");
        ASSERT_NE(server_->Port(), 0);
        // Written after the server starts, because the profile needs its port.
        std::ofstream ini(cwd_ / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->Port() << "\n";
        ini.close();
        programSettings.iniPath = (cwd_ / "TESSIV.INI").string();
        programSettings.mailAddress = "me@example.invalid";
        // The history and the connection state outlive a single test, so whatever an earlier one
        // left is cleared before the transfer runs.
        ClearMessageHistoryForTesting();
        sessionState.connected = 0;
    }

    TempDir serverRoot_;
    std::unique_ptr<PyFtpServer> server_;
};

TEST_F(CommandLineTransferTest, ReceivesIntoTheCurrentDirectory)
{
    EXPECT_EQ(CommandLineTransfer("srv:/pub/readme.txt", {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(ReadFileBytes(cwd_ / "readme.txt"), "hello\r\nworld\n");
}

} // namespace
