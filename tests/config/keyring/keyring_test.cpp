// Saved passwords in the desktop's keyring. The tests marked "with a service"
// run only under tests/install/keyring_session.sh, which starts a session
// bus and an unlocked keyring of its own (TESSIV_SECRET_SERVICE=1); the rest
// hold the settings file to what it did before there was a keyring.
#include "config/settings_store.h"
#include "platform/secret_store.h"
#include "tests/config/settings_fixture.h"
#include "tests/support/ftp_servers.h"

#include <chrono>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

bool ServiceProvided()
{
    const char *flag = std::getenv("TESSIV_SECRET_SERVICE");
    return flag && std::string(flag) == "1";
}

// What secret-tool, a client of the service that is not ours, finds.
std::optional<std::string> KeyringHolds(const std::string &profile, const std::string &host, int port,
                                        const std::string &user)
{
    const ProgramRun run = RunProgramCapture({"/usr/bin/secret-tool", "lookup", "profile", profile, "host", host,
                                              "port", std::to_string(port), "user", user},
                                             "/", 30);
    if (run.status != 0)
        return std::nullopt;
    return run.out;
}

class KeyringTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ResetSecretServiceForTest();
        UseIni("[_config_]\nMAILADDR=me@example.invalid\n");
    }

    void TearDown() override
    {
        ResetSecretServiceForTest();
        SettingsFixture::TearDown();
    }

    static SessionProfile Profile(const std::string &name, int port, const std::string &user,
                                  const std::string &password)
    {
        SessionProfile p;
        p.name = name;
        p.host = "127.0.0.1";
        p.port = static_cast<uint32_t>(port);
        p.userId = user;
        p.password = password;
        p.savePassword = true;
        return p;
    }

    SessionProfile Reload(const std::string &name)
    {
        SessionProfile p;
        p.name = name;
        LoadProfile(p);
        return p;
    }
};

#define REQUIRE_SERVICE()                                                                                   \
    if (!ServiceProvided())                                                                                 \
        GTEST_SKIP() << "needs the keyring that tests/install/keyring_session.sh starts";

TEST_F(KeyringTest, WithAServiceThePasswordLivesInTheKeyringAndTheCommandLineLogsOnWithIt)
{
    REQUIRE_SERVICE();
    TempDir serverRoot;
    fs::create_directories(serverRoot.path() / "pub");
    WriteFileBytes(serverRoot.path() / "pub" / "f.txt", "from the server\n");
    PyFtpServer server(serverRoot.path(), "kuser", "s3cret pw");
    ASSERT_NE(server.Port(), 0);

    SaveProfile(Profile("Srv", server.Port(), "kuser", "s3cret pw"));
    EXPECT_EQ(IniText().find("PWD"), std::string::npos) << IniText();
    EXPECT_EQ(KeyringHolds("srv", "127.0.0.1", server.Port(), "kuser").value_or("(none)"), "s3cret pw");
    const SessionProfile loaded = Reload("srv");
    EXPECT_EQ(loaded.password, "s3cret pw");
    EXPECT_TRUE(loaded.savePassword);

    // The command line finds the password the same way, and logs on with it.
    const ProgramRun run = RunProgramCapture({(BinaryDir() / "ftpclient").string(), "Srv:/pub/f.txt"}, cwd_);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadFileBytes(cwd_ / "f.txt"), "from the server\n");

    // Another user: the old secret goes with the change.
    SaveProfile(Profile("srv", server.Port(), "other", "pw2"));
    EXPECT_FALSE(KeyringHolds("srv", "127.0.0.1", server.Port(), "kuser").has_value());
    EXPECT_EQ(Reload("srv").password, "pw2");

    DeleteProfile("SRV");
    EXPECT_FALSE(KeyringHolds("srv", "127.0.0.1", server.Port(), "other").has_value());
    std::string secret;
    EXPECT_EQ(LookupSecret({"srv", "127.0.0.1", static_cast<unsigned>(server.Port()), "other"}, secret),
              SecretStatus::NotFound);
    EXPECT_EQ(IniText().find("[srv]"), std::string::npos) << IniText();
}

TEST_F(KeyringTest, WithAServiceAnOldFilesScrambledPasswordIsReadAndMovesOnSave)
{
    REQUIRE_SERVICE();
    UseIni("[old]\nHOST=127.0.0.1\nUID=u\nPWD=" + EncodePassword("u", "from file") + "\n");
    EXPECT_EQ(Reload("old").password, "from file");

    SaveProfile(Reload("old"));
    EXPECT_EQ(IniText().find("PWD"), std::string::npos) << IniText();
    EXPECT_EQ(KeyringHolds("old", "127.0.0.1", 21, "u").value_or("(none)"), "from file");

    // Saved without its password: none is kept anywhere.
    SessionProfile p = Reload("old");
    p.savePassword = false;
    SaveProfile(p);
    EXPECT_FALSE(KeyringHolds("old", "127.0.0.1", 21, "u").has_value());
    EXPECT_EQ(Reload("old").password, "");
    DeleteProfile("old");
}

// Without a service: no bus named, or one named that is not there (run
// outside the keyring session: libsecret keeps its first bus for the process). The file
// keeps the scrambled password as before, and no call waits.
TEST_F(KeyringTest, WithoutAServiceTheFileKeepsThePasswordAndNothingWaits)
{
    const char *saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedAddress = saved ? saved : "";
    for (const char *address : {"", "unix:path=/nonexistent/tessiv-bus"}) {
        SCOPED_TRACE(address);
        if (*address)
            setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        unsetenv("XDG_RUNTIME_DIR");
        ResetSecretServiceForTest();
        UseIni("[_config_]\n");

        const auto start = std::chrono::steady_clock::now();
        SaveProfile(Profile("plain", 2121, "u", "pw"));
        EXPECT_NE(IniText().find("PWD=" + EncodePassword("u", "pw")), std::string::npos) << IniText();
        EXPECT_EQ(Reload("plain").password, "pw");
        DeleteProfile("plain");
        EXPECT_EQ(IniText().find("[plain]"), std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        if (!runtime.empty())
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
