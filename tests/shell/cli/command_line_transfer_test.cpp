// The command-line transfer in-process, against pyftpdlib, with the log at hand.
#include "shell/window_session.h"
#include "config/settings_store.h"
#include "config/settings.h"
#include "engine/session.h"
#include "shell/command_line_transfer.h"
#include "log/message_log.h"
#include "resources/dialogs.h"
#include "tests/dialogs/prompts/prompt_fixture.h"
#include "tests/config/settings_fixture.h"
#include "tests/support/ftp_servers.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

std::string Log()
{
    std::string all;
    for (const auto &line : MessageHistory())
        all += line + "\n";
    return all;
}

class CommandLineTransferTest : public SettingsFixture {
protected:
    static void SetUpTestSuite() { StartLayerForTests(); }

    void SetUp() override
    {
        SettingsFixture::SetUp();
        std::filesystem::create_directories(serverRoot_.path() / "pub");
        WriteFileBytes(serverRoot_.path() / "pub" / "readme.txt", "hello\r\nworld\n");
        server_ = std::make_unique<PyFtpServer>(serverRoot_.path(), "user", "secret");
        ASSERT_NE(server_->Port(), 0);
        std::ofstream ini(cwd_ / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->Port() << "\n";
        ini.close();
        programSettings.iniPath = (cwd_ / "TESSIV.INI").string();
        programSettings.mailAddress = "me@example.invalid";
        ClearMessageHistoryForTesting();
        windowSession.connected = 0;
        promptAnswer.clear();
        ClearDialogActions();
    }
    void TearDown() override
    {
        ClearDialogActions();
        SettingsFixture::TearDown();
    }

    TempDir serverRoot_;
    std::unique_ptr<PyFtpServer> server_;
};

TEST_F(CommandLineTransferTest, ReceivesIntoTheCurrentDirectory)
{
    EXPECT_EQ(CommandLineTransfer("srv:/pub/readme.txt", {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(ReadFileBytes(cwd_ / "readme.txt"), "hello\r\nworld\n");
}

// A URL's port reaches the server without any profile; a send names it the
// same way.
TEST_F(CommandLineTransferTest, UrlPortIsUsedForReceiveAndSend)
{
    const std::string base = "ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/pub/";
    EXPECT_EQ(CommandLineTransfer(base + "readme.txt", {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(ReadFileBytes(cwd_ / "readme.txt"), "hello\r\nworld\n");
    EXPECT_EQ(currentProfile.port, static_cast<uint32_t>(server_->Port()));

    WriteFileBytes(cwd_ / "up.bin", "sent by URL");
    EXPECT_EQ(CommandLineTransfer("local:up.bin " + base + "up.bin", {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(ReadFileBytes(serverRoot_.path() / "pub" / "up.bin"), "sent by URL");
}

// The profile named like the host field brings its TLS mode and pinned
// certificate; the URL's scheme, when it names a mode, wins; the window's
// profile name is its own again afterwards.
TEST_F(CommandLineTransferTest, ProfileBringsItsSecurityAndTheSchemeOverridesIt)
{
    const std::string pin = "sha256:" + std::string(64, 'd');
    std::ofstream ini(cwd_ / "TESSIV.INI", std::ios::app);
    ini << "[tls1]\nHOST=127.0.0.1\nPORT=" << server_->Port() << "\nTLS=1\nCERT=" << pin << "\n";
    ini.close();
    currentProfile.name = "window";
    currentProfile.tls = TlsMode::Implicit;
    currentProfile.certificatePin = "sha256:" + std::string(64, 'f');

    EXPECT_EQ(CommandLineTransfer("tls1:/pub/readme.txt", {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(currentProfile.tls, TlsMode::ExplicitIfOffered);
    EXPECT_EQ(currentProfile.certificatePin, pin);
    EXPECT_EQ(currentProfile.name, "window");

    // No profile: the window profile's mode and pin are not carried over.
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/pub/readme.txt";
    EXPECT_EQ(CommandLineTransfer(url, {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(currentProfile.tls, TlsMode::Plain);
    EXPECT_EQ(currentProfile.certificatePin, "");
}

// A URL names a host: a profile of that name brings its logon only when it
// is for that very host; host:path takes the profile as ever.
TEST_F(CommandLineTransferTest, AUrlTakesAProfileOnlyForItsOwnHost)
{
    const std::string port = std::to_string(server_->Port());
    std::ofstream ini(cwd_ / "TESSIV.INI", std::ios::app);
    for (const char *name : {"localhost", "127.0.0.1"})
        ini << "[" << name << "]\nHOST=127.0.0.1\nPORT=" << port << "\nUID=user\nPWD=" << EncodePassword("user", "secret")
            << "\n";
    ini.close();
    const struct {
        std::string line;
        const char *user;
    } cases[] = {
        {"ftp://localhost:" + port + "/pub/readme.txt", "USER anonymous"},
        {"ftp://127.0.0.1:" + port + "/pub/readme.txt", "USER user"},
        {"localhost:/pub/readme.txt", "USER user"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ClearMessageHistoryForTesting();
        std::filesystem::remove(cwd_ / "readme.txt");
        EXPECT_EQ(CommandLineTransfer(c.line, {}), kCommandLineTransferred) << Log();
        EXPECT_NE(Log().find(std::string("\n") + c.user + "\n"), std::string::npos) << Log();
        EXPECT_EQ(ReadFileBytes(cwd_ / "readme.txt"), "hello\r\nworld\n");
    }
}

// Without a display a link has no window to open in: nothing is fetched.
TEST_F(CommandLineTransferTest, ALinkWithoutADisplayFetchesNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenLink("ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/pub/readme.txt", {}),
              kCommandLineFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("without a display there is none"), std::string::npos) << err;
    EXPECT_EQ(Log().find("USER"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(cwd_ / "readme.txt"));
}

TEST_F(CommandLineTransferTest, ABadUrlEndsBeforeAnyConnection)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommandLineTransfer("ftps://127.0.0.1:70000/pub/readme.txt", {}), kCommandLineFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The port \"70000\" is not a number from 1 to 65535"), std::string::npos) << err;
    EXPECT_EQ(Log().find("Connect"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(cwd_ / "readme.txt"));
}

TEST_F(CommandLineTransferTest, AskOffersTheLastPromptAnswer)
{
    promptAnswer = "srv:/pub/readme.txt";
    std::string offered = "<no prompt>";
    QueueDialogAction([&](WindowHandle prompt) {
        offered = GetControlText(GetControl(prompt, kIdPromptEdit));
        ClickButton(GetControl(prompt, kIdOkButton));
    });
    EXPECT_EQ(CommandLineTransfer("-Ask", {}), kCommandLineTransferred) << Log();
    EXPECT_EQ(offered, "srv:/pub/readme.txt");
    EXPECT_EQ(ReadFileBytes(cwd_ / "readme.txt"), "hello\r\nworld\n");
}

TEST_F(CommandLineTransferTest, PendingEventsRunBetweenLogonAttempts)
{
    server_.reset(); // nothing listens on the port any more: each attempt fails at once
    auto failures = [] {
        const std::vector<std::string> lines = MessageHistory();
        return std::count(lines.begin(), lines.end(), "Connection to 127.0.0.1 failed");
    };
    // Queued from another thread, as a worker or the toolkit would queue it.
    auto seenAt = std::make_shared<std::vector<long>>();
    std::thread([&] { CallOnGuiThreadNoWait([seenAt, failures] { seenAt->push_back(failures()); }); }).join();
    EXPECT_EQ(CommandLineTransfer("srv:/pub/readme.txt", {}), kCommandLineFailed);
    EXPECT_EQ(failures(), 4) << Log();
    const std::vector<long> during = *seenAt;
    ProcessPendingEvents(); // a call left over must not reach into another test
    ASSERT_EQ(during.size(), 1u) << "the queued call waited until all attempts were over";
    EXPECT_EQ(during[0], 1);
}

} // namespace
