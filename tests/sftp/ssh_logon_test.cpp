// Host keys and logons against a real sshd started for the tests.
#include "tests/sftp/sftp_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace sftptest;
using testsupport::SshdServer;

namespace {

// No session is opened in SetUp: the tests differ in options and credentials, and several expect
// the logon to fail.
class SshLogon : public SshdSuite {};

// The known_hosts files of one case, written into the server's folder.
struct KnownHostsCase {
    const char *name;
    // Lines of our own file; PORT and KEY are replaced with the server's
    // port and public key, OTHER with another key's.
    std::vector<std::string> own;
    // Hashed entries hide the host name, so they have to be matched by hashing the host and port,
    // not by comparing text.
    bool hashed; // the file run through ssh-keygen -H
    HostKeyVerdict verdict;
};

std::string Fill(std::string line, int port, const std::string &key, const std::string &other)
{
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"PORT", std::to_string(port)},
                                   {"OTHER", other}, {"KEY", key}}) {
        for (size_t at; (at = line.find(from)) != std::string::npos;)
            line.replace(at, from.size(), to);
    }
    return line;
}

// A .pub file holds type, key and a comment. The first two fields are kept, which is the form that
// follows the host in a known_hosts line.
std::string KeyPart(const fs::path &pub)
{
    std::ifstream in(pub);
    std::string type, body;
    in >> type >> body;
    return type + " " + body;
}

TEST_F(SshLogon, KnownHostsVerdicts)
{
    const fs::path otherKey = server_->dir() / "other_key";
    ASSERT_TRUE(testsupport::MakeKey(otherKey));
    const std::string key = KeyPart(server_->hostPublicKey());
    const std::string other = KeyPart(otherKey.string() + ".pub");
    const std::string otherFingerprint = testsupport::KeyFingerprint(otherKey.string() + ".pub");
    // A plain host entry counts for port 22, so on another port the key is Unknown, not Changed.
    // One matching entry outweighs a differing one, lines that cannot be parsed are passed over,
    // and a revoked key gives Error even though it matches.
    const std::vector<KnownHostsCase> cases = {
        {"empty file", {}, false, HostKeyVerdict::Unknown},
        {"[host]:port entry", {"# ours", "[127.0.0.1]:PORT KEY"}, false, HostKeyVerdict::Known},
        {"hashed [host]:port entry", {"[127.0.0.1]:PORT KEY"}, true, HostKeyVerdict::Known},
        {"entry for port 22 only", {"127.0.0.1 KEY"}, false, HostKeyVerdict::Unknown},
        {"another key of the same type", {"[127.0.0.1]:PORT OTHER"}, false, HostKeyVerdict::Changed},
        {"hashed, another key", {"[127.0.0.1]:PORT OTHER"}, true, HostKeyVerdict::Changed},
        {"a changed entry and a right one", {"[127.0.0.1]:PORT OTHER", "[127.0.0.1]:PORT KEY"}, false,
         HostKeyVerdict::Known},
        {"garbage lines around", {"@@@ not a line", "[127.0.0.1]:PORT ssh-ed25519 !!!!", "[127.0.0.1]:PORT KEY"},
         false, HostKeyVerdict::Known},
        {"revoked", {"@revoked [127.0.0.1]:PORT KEY"}, false, HostKeyVerdict::Error},
    };
    for (const KnownHostsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path own = server_->dir() / "known_own";
        {
            // The inner block closes the stream, so the lines are on disk before ssh-keygen or the
            // connection reads them. Truncating drops the previous case's lines.
            std::ofstream out(own, std::ios::trunc);
            for (const std::string &line : c.own)
                out << Fill(line, server_->port(), key, other) << "\n";
        }
        if (c.hashed) {
            ASSERT_EQ(testsupport::RunProgram({"/usr/bin/ssh-keygen", "-q", "-H", "-f", own.string()}), 0);
            std::ifstream in(own);
            std::string first;
            std::getline(in, first);
            // ssh-keygen -H rewrites the file in place and hashed host fields begin with |1|.
            // Checking for it makes sure the case really tests hashed entries.
            ASSERT_EQ(first.rfind("|1|", 0), 0u) << first;
        }
        SshConnectOptions options = OptionsFor(*server_);
        // OptionsFor pins the server's real key, and a pin would decide without looking at the
        // known_hosts files.
        options.pinnedFingerprint.clear();
        // A user's file that does not exist stands in for ~/.ssh/known_hosts.
        options.knownHostsFiles = {own.string(), (server_->dir() / "no_such_file").string()};
        SshConnection ssh;
        std::string error;
        // Connect succeeds for every verdict here, the bad ones included; it is the logon further
        // down that is held back.
        ASSERT_TRUE(ssh.Connect(options, error)) << error;
        EXPECT_EQ(ssh.HostKeyFingerprint(), server_->hostFingerprint());
        EXPECT_EQ(ssh.HostKeyType(), "ssh-ed25519");
        const HostKeyCheck check = ssh.CheckHostKey();
        EXPECT_EQ(check.verdict, c.verdict) << check.message;
        if (c.verdict == HostKeyVerdict::Changed) {
            // The recorded fingerprint belongs to the key in the file, while the message has to
            // show the one the server sent, so a user can compare the two.
            EXPECT_EQ(check.recordedFingerprint, otherFingerprint);
            EXPECT_NE(check.message.find(server_->hostFingerprint()), std::string::npos) << check.message;
        }
        if (c.verdict == HostKeyVerdict::Unknown) {
            EXPECT_NE(check.message.find(server_->hostFingerprint()), std::string::npos) << check.message;
        }
        // Nothing but Known lets a logon go on.
        const bool logon = ssh.Authenticate(KeyOnly(*server_), error);
        EXPECT_EQ(logon, c.verdict == HostKeyVerdict::Known) << error;
        if (!logon) {
            // The credentials are good in every case, so this text shows that the host key stopped
            // the logon and not the server refusing the client key.
            EXPECT_NE(error.find("not accepted"), std::string::npos) << error;
        }
    }
}

TEST_F(SshLogon, TrustAlwaysAppendsToOurFileOnly)
{
    // The trust folder is not made here, so ssh-keygen at the end finds the file only if storing
    // the key created the folder as well.
    const fs::path own = server_->dir() / "trust" / "known_hosts";
    const fs::path user = server_->dir() / "user_known_hosts";
    { std::ofstream(user) << "# the user's\n"; }
    SshConnectOptions options = OptionsFor(*server_);
    options.pinnedFingerprint.clear();
    // Our file comes first and the user's second; the checks below show that the key goes to the
    // first and that the second keeps its exact contents.
    options.knownHostsFiles = {own.string(), user.string()};
    {
        SshConnection ssh;
        std::string error;
        ASSERT_TRUE(ssh.Connect(options, error)) << error;
        ASSERT_EQ(ssh.CheckHostKey().verdict, HostKeyVerdict::Unknown);
        ASSERT_TRUE(ssh.TrustHostKey(error)) << error;
        // Trusting the key also takes effect on the connection already open, without connecting
        // again.
        EXPECT_TRUE(ssh.Authenticate(KeyOnly(*server_), error)) << error;
    }
    // A new connection object has no memory of the decision, so Known has to come from the file
    // just written.
    SshConnection again;
    std::string error;
    ASSERT_TRUE(again.Connect(options, error)) << error;
    EXPECT_EQ(again.CheckHostKey().verdict, HostKeyVerdict::Known);
    std::ifstream in(user);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "# the user's\n");
    // And OpenSSH reads the line we wrote as its own.
    std::string found;
    // ssh-keygen -F exits with 0 when it finds the host. The bracketed form with the port is how
    // OpenSSH writes hosts on ports other than 22.
    EXPECT_EQ(testsupport::RunProgram({"/usr/bin/ssh-keygen", "-F", "[127.0.0.1]:" + std::to_string(server_->port()),
                                       "-f", own.string()},
                                      &found),
              0)
        << found;
}

TEST_F(SshLogon, PinnedKeyDecidesAlone)
{
    SshConnectOptions options = OptionsFor(*server_);
    // No known_hosts file exists, so without the pin the key would be Unknown and the logon below
    // would be refused.
    options.knownHostsFiles = {(server_->dir() / "none").string()};
    SshConnection ssh;
    std::string error;
    ASSERT_TRUE(ssh.Connect(options, error)) << error;
    EXPECT_TRUE(ssh.HostKeyAccepted());
    EXPECT_TRUE(ssh.Authenticate(KeyOnly(*server_), error)) << error;

    options.pinnedFingerprint = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    SshConnection wrong;
    // A wrong pin fails in Connect itself, earlier than an unknown key, which still connects. The
    // error names both fingerprints, the server's and the expected one.
    EXPECT_FALSE(wrong.Connect(options, error));
    EXPECT_NE(error.find(server_->hostFingerprint()), std::string::npos) << error;
    EXPECT_NE(error.find(options.pinnedFingerprint), std::string::npos) << error;
    EXPECT_FALSE(wrong.Connected());
}

TEST_F(SshLogon, KeyFileWithPassphrase)
{
    const fs::path key = server_->dir() / "locked_key";
    ASSERT_TRUE(testsupport::MakeKey(key, "open sesame"));
    {
        std::ifstream pub(key.string() + ".pub");
        // Appending keeps the keys already accepted, which the other tests of the suite log on
        // with.
        std::ofstream keys(server_->dir() / "authorized_keys", std::ios::app);
        keys << pub.rdbuf();
    }
    struct Case {
        const char *name;
        // nullopt stands for a prompt given no answer, which is different from an empty
        // passphrase.
        std::optional<std::string> answer;
        bool logon;
        const char *error;
    };
    for (const Case &c : {Case{"right passphrase", "open sesame", true, ""},
                          Case{"wrong passphrase", "open sesamE", false, "wrong passphrase"},
                          Case{"no answer", std::nullopt, false, "wrong passphrase"}}) {
        SCOPED_TRACE(c.name);
        SshCredentials credentials = KeyOnly(*server_);
        credentials.keyFile = key.string();
        int asked = 0;
        credentials.passphrase = [&](const std::string &) {
            ++asked;
            return c.answer;
        };
        Session s;
        const std::string error = Open(s, OptionsFor(*server_), credentials);
        EXPECT_EQ(error.empty(), c.logon) << error;
        // The passphrase is asked for once in each case; a wrong or absent answer ends the attempt
        // instead of bringing up the prompt again.
        EXPECT_EQ(asked, 1);
        if (!c.logon) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // A key the server does not take is refused before any passphrase is asked.
    const fs::path stranger = server_->dir() / "stranger_key";
    // This key is not added to authorized_keys. It has a passphrase so that opening it before the
    // server has agreed to it would set asked.
    ASSERT_TRUE(testsupport::MakeKey(stranger, "x"));
    SshCredentials credentials = KeyOnly(*server_);
    credentials.keyFile = stranger.string();
    bool asked = false;
    credentials.passphrase = [&](const std::string &) {
        asked = true;
        return std::optional<std::string>("x");
    };
    Session s;
    const std::string error = Open(s, OptionsFor(*server_), credentials);
    EXPECT_NE(error.find("does not take this key"), std::string::npos) << error;
    EXPECT_NE(error.find("publickey"), std::string::npos) << error; // the methods offered
    EXPECT_FALSE(asked);
}

TEST_F(SshLogon, Agent)
{
    const fs::path sock = server_->dir() / "agent.sock";
    const pid_t agent = fork();
    if (agent == 0) {
        // -D keeps the agent in the foreground, so the pid from fork stays its own and the kill
        // below reaches it; -a fixes the socket path that the test waits for.
        execl("/usr/bin/ssh-agent", "ssh-agent", "-D", "-a", sock.c_str(), static_cast<char *>(nullptr));
        // Reached when execl fails. _exit leaves without running the test program's exit handlers
        // in the child.
        _exit(127);
    }
    // Waits up to 100 times 20 ms, about two seconds, for the agent to create its socket.
    for (int i = 0; i < 100 && !fs::exists(sock); ++i)
        usleep(20000);
    ASSERT_TRUE(fs::exists(sock)) << "ssh-agent did not start";
    const char *before = std::getenv("SSH_AUTH_SOCK");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    // Must come before ssh-add and Open, since both find the agent through this variable.
    setenv("SSH_AUTH_SOCK", sock.c_str(), 1);
    std::string added;
    const int addStatus = testsupport::RunProgram({"/usr/bin/ssh-add", server_->clientKey().string()}, &added);

    // No key file is set and default keys are off, so a successful logon must have used the key
    // held by the agent.
    SshCredentials agentOnly;
    agentOnly.useAgent = true;
    agentOnly.tryDefaultKeys = false;
    Session s;
    // The outcome is kept as text and checked at the very end, so the agent is stopped and the
    // environment restored even when the logon fails.
    const std::string error = addStatus == 0 ? Open(s, OptionsFor(*server_), agentOnly) : "ssh-add: " + added;

    kill(agent, SIGTERM);
    waitpid(agent, nullptr, 0);
    // A variable that was not set before is removed again, because an empty one is not the same as
    // none.
    if (before)
        setenv("SSH_AUTH_SOCK", saved.c_str(), 1);
    else
        unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(error, "");
}

TEST_F(SshLogon, PasswordAndItsRefusal)
{
    testsupport::TestUser user;
    if (const std::string why = user.Create(server_->dir()); !why.empty())
        GTEST_SKIP() << "password logons need a user of their own: " << why;
    SshCredentials credentials;
    credentials.useAgent = false;
    credentials.tryDefaultKeys = false;
    // With the agent, default keys and a key file all absent, the password is the one credential
    // left to try.
    credentials.password = user.password();
    Session s;
    EXPECT_EQ(Open(s, OptionsFor(*server_, user.name()), credentials), "");
    std::vector<SftpEntry> entries;
    EXPECT_TRUE(s.sftp->ListDirectory("/", entries).ok());

    // The prefix makes it differ from the right password whatever that is, while the user name
    // stays valid.
    credentials.password = "not " + user.password();
    Session refused;
    const std::string error = Open(refused, OptionsFor(*server_, user.name()), credentials);
    EXPECT_NE(error.find("password: refused"), std::string::npos) << error;
    EXPECT_NE(error.find("password"), std::string::npos) << error;
}

// With UsePAM no, OpenSSH 9.2 still lists keyboard-interactive but has no
// way to ask on Linux (no BSD auth, no S/Key) and refuses it at once; so
// this server runs with UsePAM yes and the system's sshd PAM service.
TEST_F(SshLogon, KeyboardInteractiveThroughPam)
{
    if (!fs::exists("/etc/pam.d/sshd"))
        GTEST_SKIP() << "no PAM service for sshd";
    testsupport::TestUser user;
    if (const std::string why = user.Create(server_->dir()); !why.empty())
        GTEST_SKIP() << "keyboard-interactive logons need a user of their own: " << why;
    SshdServer pamServer;
    // Password authentication is turned off on this server, so the same password can get through
    // by keyboard-interactive alone.
    if (const std::string why = pamServer.Start({true, "PasswordAuthentication no\n"}); !why.empty())
        GTEST_SKIP() << why;
    SshCredentials credentials;
    credentials.useAgent = false;
    credentials.tryDefaultKeys = false;
    std::vector<std::string> prompts;
    // credentials.password stays unset, so the answer has to come from this callback. Prompts are
    // recorded to show that it was really asked, and echo must be false because a password is
    // being typed.
    credentials.answerPrompt = [&](const std::string &, const std::string &, const std::string &prompt, bool echo) {
        prompts.push_back(prompt);
        EXPECT_FALSE(echo);
        return std::optional<std::string>(user.password());
    };
    Session s;
    EXPECT_EQ(Open(s, OptionsFor(pamServer, user.name()), credentials), "");
    EXPECT_TRUE(s.ssh.OfferedMethods() & kSshAuthKeyboardInteractive);
    ASSERT_FALSE(prompts.empty());
    // Leaving out the first letter matches both "Password" and "password".
    EXPECT_NE(prompts.front().find("assword"), std::string::npos) << prompts.front();

    // No answer ends the method, and says at which prompt.
    credentials.answerPrompt = [](const std::string &, const std::string &, const std::string &, bool) {
        // An empty optional means no answer; an optional holding an empty string would be an
        // answer and would be sent.
        return std::optional<std::string>();
    };
    Session unanswered;
    const std::string error = Open(unanswered, OptionsFor(pamServer, user.name()), credentials);
    EXPECT_NE(error.find("keyboard-interactive: no answer to the prompt"), std::string::npos) << error;
}

} // namespace
