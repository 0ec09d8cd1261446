// Saved passwords in the desktop's keyring. The tests marked "with a service"
// run only under tests/install/keyring_session.sh, which starts a session
// bus and an unlocked keyring of its own (TESSIV_SECRET_SERVICE=1); the rest
// hold the settings file to what it did before there was a keyring.
#include "config/settings_store.h"
#include "log/message_log.h"
#include "platform/profile_file.h"
#include "platform/secret_store.h"
#include "tests/config/settings_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/log_lines.h"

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
    SecretKey deleted;
    deleted.settingsFile = fs::canonical(programSettings.iniPath).string();
    deleted.profile = "srv";
    deleted.host = "127.0.0.1";
    deleted.port = static_cast<unsigned>(server.Port());
    deleted.user = "other";
    EXPECT_EQ(LookupSecret(deleted, secret), SecretStatus::NotFound);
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

// A secret goes only to the settings file it was saved from, and only for
// the route it was saved for: the same profile in a file elsewhere, or with
// its route changed, is asked for its password as if none were stored.
TEST_F(KeyringTest, WithAServiceASecretIsFoundOnlyFromItsFileAndForItsRoute)
{
    REQUIRE_SERVICE();
    UseIni("[FIREWALL]\nHOST=fw.example.invalid\nPORT=2100\nFIRETYPE=1\n");
    SessionProfile saved = Profile("work", 2121, "alice", "route pw");
    saved.tls = TlsMode::ExplicitRequired;
    saved.useFirewall = true;
    SaveProfile(saved);
    const std::string savingFile = programSettings.iniPath;
    const std::string text = IniText();
    EXPECT_EQ(text.find("PWD"), std::string::npos) << text;
    EXPECT_EQ(Reload("work").password, "route pw");

    TempDir elsewhere;
    WriteFileBytes(elsewhere.path() / "TESSIV.INI", text);
    programSettings.iniPath = (elsewhere.path() / "TESSIV.INI").string();
    const SessionProfile copy = Reload("work");
    EXPECT_EQ(copy.password, "");
    EXPECT_FALSE(copy.savePassword);
    std::string found;
    EXPECT_FALSE(KeyringPassword("work", copy, found));

    struct Change {
        const char *section, *key, *value;
    };
    const Change changes[] = {
        {"FIREWALL", "HOST", "elsewhere.example.invalid"},
        {"FIREWALL", "PORT", "2101"},
        {"FIREWALL", "FIRETYPE", "2"},
        {"work", "FIREWALL", "0"},
        {"work", "HOST", "127.0.0.2"},
        {"work", "PORT", "2122"},
        {"work", "UID", "mallory"},
        {"work", "TLS", "1"},
        {"work", "TLS", "0"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key + "=" + c.value);
        UseIni(text);
        ASSERT_TRUE(WriteProfileString(savingFile, c.section, c.key, c.value));
        const SessionProfile changed = Reload("work");
        EXPECT_EQ(changed.password, "");
        EXPECT_FALSE(changed.savePassword);
        EXPECT_FALSE(KeyringPassword("work", changed, found));
    }

    UseIni(text);
    EXPECT_TRUE(KeyringPassword("WORK", Reload("work"), found));
    EXPECT_EQ(found, "route pw");

    // Saved with "save password" unticked: gone from the keyring, and not in the file.
    SessionProfile unticked = Reload("work");
    unticked.savePassword = false;
    SaveProfile(unticked);
    EXPECT_FALSE(KeyringHolds("work", "127.0.0.1", 2121, "alice").has_value());
    EXPECT_EQ(IniText().find("PWD"), std::string::npos) << IniText();
    EXPECT_EQ(Reload("work").password, "");
}

// An SFTP profile's password and its key's passphrase each have a route of
// their own: neither is handed to an FTP logon of the same host and user, nor
// one for the other; the passphrase is bound to the key file too.
TEST_F(KeyringTest, WithAServiceSftpSecretsAreKeptApartFromFtpOnes)
{
    REQUIRE_SERVICE();
    SessionProfile sftp = Profile("box", 22, "ann", "ssh password");
    sftp.protocol = ProfileProtocol::Sftp;
    sftp.keyFile = "/home/ann/.ssh/id_box";
    SaveProfile(sftp);
    EXPECT_EQ(IniText().find("PWD"), std::string::npos) << IniText();
    std::string found;
    EXPECT_TRUE(KeyringPassword("box", Reload("box"), found));
    EXPECT_EQ(found, "ssh password");
    SessionProfile ftp = sftp;
    ftp.protocol = ProfileProtocol::Ftp;
    EXPECT_FALSE(KeyringPassword("box", ftp, found)) << "an FTP logon got the SFTP password";

    EXPECT_FALSE(KeyringPassphrase(sftp, found));
    ASSERT_TRUE(SaveKeyringPassphrase(sftp, "key passphrase"));
    EXPECT_TRUE(KeyringPassphrase(sftp, found));
    EXPECT_EQ(found, "key passphrase");
    EXPECT_TRUE(KeyringPassword("box", sftp, found));
    EXPECT_EQ(found, "ssh password") << "the passphrase came back as the password";
    SessionProfile otherKey = sftp;
    otherKey.keyFile = "/home/ann/.ssh/id_other";
    EXPECT_FALSE(KeyringPassphrase(otherKey, found));
    EXPECT_FALSE(KeyringPassphrase(ftp, found));
    EXPECT_EQ(IniText().find("key passphrase"), std::string::npos) << "never in the file";

    DeleteProfile("box");
    EXPECT_FALSE(KeyringPassphrase(sftp, found));
    EXPECT_FALSE(KeyringPassword("box", sftp, found));
}

// What a TESSIV.INI planted in the current folder did: the profile's name and
// a firewall of its own, and the command line sent the keyring's password there.
TEST_F(KeyringTest, WithAServiceAPlantedSettingsFileGetsNoPasswordOnTheCommandLine)
{
    REQUIRE_SERVICE();
    SaveProfile(Profile("srv", 2121, "kuser", "s3cret pw"));
    ScriptedFtpServer firewall(Script()
                                   .Greet("220 firewall")
                                   .StopListening() // the retries find nobody, and end at once
                                   .Expect("USER kuser@127.0.0.1").Reply("331 password please")
                                   .Then(ReadCommand()).Reply("530 no"));
    TempDir planted;
    WriteFileBytes(planted.path() / "TESSIV.INI", "[srv]\nHOST=127.0.0.1\nPORT=2121\nUID=kuser\nFIREWALL=1\n"
                                                  "[FIREWALL]\nHOST=127.0.0.1\nPORT=" +
                                                      std::to_string(firewall.Port()) + "\nFIRETYPE=2\n");
    const ProgramRun run = RunProgramCapture({(BinaryDir() / "ftpclient").string(), "srv:/pub/f.txt"}, planted.path());
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(firewall.ScriptFollowed(10000, ScriptedFtpServer::LaterCommands::Allowed));
    for (const std::string &line : firewall.Transcript())
        EXPECT_NE(line.rfind("PASS", 0), 0u) << line;
    EXPECT_EQ((run.out + run.err).find("s3cret pw"), std::string::npos);
}

// Secrets the earlier version saved were found by profile, host, port and
// user from any settings file: they are never handed out, the user is asked,
// and the next save stores the full item in their place.
TEST_F(KeyringTest, WithAServiceASecretSavedWithoutFileAndRouteIsNotHandedOutAndGoesOnSave)
{
    REQUIRE_SERVICE();
    UseIni("[old]\nHOST=127.0.0.1\nUID=u\n");
    ASSERT_EQ(RunProgram({"/bin/sh", "-c",
                          "printf %s 'earlier pw' | /usr/bin/secret-tool store --label=earlier xdg:schema "
                          "tessivane.ProfilePassword profile old host 127.0.0.1 port 21 user u"},
                         "/"),
              0);
    ASSERT_EQ(KeyringHolds("old", "127.0.0.1", 21, "u").value_or("(none)"), "earlier pw");
    SessionProfile p = Reload("old");
    EXPECT_EQ(p.password, "");
    EXPECT_FALSE(p.savePassword);

    p.password = "typed pw";
    p.savePassword = true;
    SaveProfile(p);
    EXPECT_NE(RunProgram({"/usr/bin/secret-tool", "lookup", "xdg:schema", "tessivane.ProfilePassword", "profile", "old"},
                         "/"),
              0);
    EXPECT_EQ(KeyringHolds("old", "127.0.0.1", 21, "u").value_or("(none)"), "typed pw");
    EXPECT_EQ(Reload("old").password, "typed pw");
    DeleteProfile("old");
    EXPECT_FALSE(KeyringHolds("old", "127.0.0.1", 21, "u").has_value());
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
        // Unticked, the file's password goes; one in the unreachable keyring may not.
        SessionProfile unticked = Reload("plain");
        unticked.savePassword = false;
        ClearMessageHistoryForTesting();
        SaveProfile(unticked);
        EXPECT_EQ(IniText().find("PWD"), std::string::npos) << IniText();
        EXPECT_TRUE(HasLine(MessageHistory(),
                            "The keyring cannot be reached: a password saved there for profile plain may remain"));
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
