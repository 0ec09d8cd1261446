// FTP over TLS against real servers (vsftpd, pyftpdlib) with certificates
// made for the run, and against scripted peers that refuse or misbehave.
#include "tests/support/test_certificates.h"
#include "tests/support/test_session.h"
#include "engine/data_transfer.h"
#include "engine/remote_commands.h"
#include "engine/secure_session.h"
#include "platform/tls.h"
#include "tests/engine/ipv6/ipv6_loopback.h"
#include "tests/engine/logon/logon_fixture.h"
#include "tests/support/vsftpd_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path &Certificates() { return TestCertificates(); }

// A certificate and its private key share one name: "good" stands for good.pem and good.key in the
// same directory, so a test or a table row picks the pair with a single word.
std::string CertFile(const std::string &name) { return (Certificates() / (name + ".pem")).string(); }
std::string KeyFile(const std::string &name) { return (Certificates() / (name + ".key")).string(); }

// The SHA-256 fingerprint of a certificate, as openssl prints it, in our form.
std::string Fingerprint(const std::string &name)
{
    // Reading starts behind the '=', because the label before it has letters that would pass as
    // hex digits. Of what follows, the colons and the line end are dropped and the digits lowered,
    // so "AB:CD" becomes "abcd". Output without '=' starts the loop at its end and gives an empty
    // string.
    const ProgramRun run =
        RunProgramCapture({"/usr/bin/openssl", "x509", "-in", CertFile(name), "-noout", "-fingerprint", "-sha256"},
                          Certificates());
    std::string hex;
    const size_t at = run.out.find('=');
    for (size_t i = at == std::string::npos ? run.out.size() : at + 1; i < run.out.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(run.out[i])))
            hex += static_cast<char>(std::tolower(static_cast<unsigned char>(run.out[i])));
    return hex;
}

// The same size and seed give the same bytes each time, so a test can build the contents again for
// a comparison instead of keeping them. Different seeds keep two files apart.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::minstd_rand random(seed);
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Shared ground of the TLS tests: each starts with the "ca" certificate as trust file, any TLS
// version allowed and a passive profile that can ask the user. TearDown takes back what is set
// outside the object, so a test may narrow the versions or switch to command line mode without
// undoing it.
class TlsTest : public LogonTest {
protected:
    void SetUp() override
    {
        LogonTest::SetUp();
        ::setenv(kTrustFileVariable, CertFile("ca").c_str(), 1);
        SetTlsVersions(TlsVersions::Any);
        commandLineMode = false;
        currentProfile.name = "tlstest";
        currentProfile.passive = true;
    }

    void TearDown() override
    {
        // The log is printed while it still ends with what the test itself did, before the session
        // is closed below. A test that passed prints nothing.
        if (HasFailure())
            for (const std::string &line : Log())
                std::fprintf(stderr, "log: %s\n", line.c_str());
        commandLineMode = false;
        SetTlsVersions(TlsVersions::Any);
        ::unsetenv(kTrustFileVariable);
        // A failed ASSERT leaves the test body early, with the session perhaps still open, so
        // closing is done here as well. It comes before the TLS state is forgotten, while the
        // connection still has that state.
        if (testSession.controlSocket != kNoSocket && testSession.connected)
            CloseSession(testSession);
        ForgetSessionTls(testSession);
        LogonTest::TearDown();
    }

    // Changes four things at most in the current profile, the port by way of LogonTo among them.
    // Host, certificate pin and passive mode stay as they are, so a test that needs other values
    // sets them before this call. The result is kNoSocket when the logon failed.
    int LogonAs(uint16_t port, TlsMode mode, const std::string &user, const std::string &password)
    {
        currentProfile.tls = mode;
        currentProfile.userId = user;
        currentProfile.password = password;
        return LogonTo(port);
    }

    // Files go as type 'I', byte for byte, which the comparisons rely on. Listings are text and
    // pass 'A'.
    ReplyClass Receive(const std::string &command, const fs::path &local, TransferType type = 'I')
    {
        return ReceiveFile(testSession, command, local.string(), type);
    }

    ReplyClass Send(const std::string &remoteName, const fs::path &local)
    {
        std::string command = "STOR " + remoteName;
        return SendFile(testSession, command, local.string(), 'I');
    }

    // The one line a handshake leaves, e.g. "TLS 1.3, TLS_AES_256_GCM_SHA384, certificate verified".
    bool LoggedHandshake(const std::string &protocol, const std::string &how)
    {
        // The cipher between protocol and ending is left open, since the two sides agree on it.
        // The size test must come before the subtraction: a line of 10 characters and an ending of
        // 20 would wrap around to a huge position, and compare would throw. Lines that start with
        // "data connection: " do not count, as the protocol has to stand at the very beginning.
        for (const std::string &line : Log())
            if (line.rfind(protocol + ", ", 0) == 0 && line.size() > how.size() &&
                line.compare(line.size() - how.size(), how.size(), how) == 0)
                return true;
        return false;
    }

    // Looks for the bare password anywhere in the log, not just behind PASS, so a message that
    // quotes it in some other way is found too.
    void ExpectNoPasswordInClear(const std::string &password) { EXPECT_EQ(EverythingLogged().find(password), std::string::npos); }
};

// ---- vsftpd: explicit and implicit, TLS 1.2 and 1.3, passive and active ----

struct VsftpdCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char *name;
    bool implicit;
    TlsVersions versions;
    // Has to agree with versions: the log is searched for this text after the handshake and again
    // for the data connection, "TLS 1.3" for Only13.
    const char *protocol;
    bool passive;
    size_t bigSize; // the large file: 64 MiB in one case of each mode and version, 1 MiB in the others
};

// TlsTest already brings in the test base class, so just the parameter interface is added.
// TestWithParam would bring in that base a second time.
class VsftpdTlsTest : public TlsTest, public ::testing::WithParamInterface<VsftpdCase> {};

// One logon carries seven transfers: the listing, then three files received and the same three
// sent back. All of them use data connections of one control session, so a fault that shows only
// after the first transfer is met as well.
TEST_P(VsftpdTlsTest, LogonListingAndFilesBothWays)
{
    const VsftpdCase &c = GetParam();
    TempDir anonRoot, userRoot, local;
    VsftpdServer server;
    // An empty string means the server is up. Otherwise it is the reason, which the assertion
    // below prints.
    const std::string why =
        server.Start(anonRoot.path(), userRoot.path(), VsftpdTls{CertFile("good"), KeyFile("good"), c.implicit});
    ASSERT_EQ(why, "") << "vsftpd did not start";
    SetTlsVersions(c.versions);
    currentProfile.passive = c.passive;

    // The files are written by the test's own process and then given to the user who logs on.
    // Giving a file to another user needs root.
    const passwd *pw = getpwnam(VsftpdServer::kUser);
    ASSERT_NE(pw, nullptr);
    // The sizes cover a data connection that ends without a byte, one with a single byte, and one
    // that needs many TLS records. A record holds at most 16384 bytes of data, so even the smaller
    // big file of 1 MiB takes at least 64.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.bin", ""}, {"one.bin", "x"}, {"big.bin", Pattern(c.bigSize, 7)}};
    for (const auto &[name, bytes] : files) {
        WriteFileBytes(userRoot.path() / name, bytes);
        ASSERT_EQ(::chown((userRoot.path() / name).c_str(), pw->pw_uid, pw->pw_gid), 0);
    }

    // The implicit server is reached on its own port: the profile names it.
    const int control = LogonAs(static_cast<uint16_t>(server.port()), c.implicit ? TlsMode::Implicit : TlsMode::ExplicitRequired,
                                VsftpdServer::kUser, VsftpdServer::kPassword);
    ASSERT_NE(control, kNoSocket);
    EXPECT_TRUE(SessionEncrypted(testSession));
    EXPECT_TRUE(LoggedHandshake(c.protocol, "certificate verified"));
    // An implicit session is encrypted from its first byte and has nothing to ask for, so AUTH TLS
    // must be absent there. PBSZ 0 and PROT P, which turn on the protection of data connections,
    // are expected in both modes.
    EXPECT_EQ(Logged("AUTH TLS"), !c.implicit);
    EXPECT_TRUE(Logged("PBSZ 0"));
    EXPECT_TRUE(Logged("PROT P"));

    ASSERT_EQ(Receive("LIST", local.path() / "listing.txt", 'A'), ReplyCompletion);
    const std::string listing = ReadFileBytes(local.path() / "listing.txt");
    EXPECT_NE(listing.find("big.bin"), std::string::npos) << listing;
    // vsftpd refuses a data connection that does not resume the session
    // (require_ssl_reuse): this listing came over a resumed one.
    EXPECT_TRUE(Logged(std::string("data connection: ") + c.protocol + ", session resumed"));

    // What was received is the source of the send, so the bytes make a full circle. They are
    // compared with the original after each half, which tells which direction changed them.
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        const fs::path got = local.path() / ("got-" + name);
        ASSERT_EQ(Receive("RETR " + name, got), ReplyCompletion);
        EXPECT_TRUE(ReadFileBytes(got) == bytes) << "received bytes differ";
        const std::string back = "back-" + name;
        ASSERT_EQ(Send(back, got), ReplyCompletion);
        EXPECT_TRUE(ReadFileBytes(userRoot.path() / back) == bytes) << "sent bytes differ";
    }
    // The check after the listing covers one data connection. This one looks through the whole log
    // and so holds the file transfers to resumption too.
    EXPECT_FALSE(LoggedContaining("new session"));
    ExpectNoPasswordInClear(VsftpdServer::kPassword);
    // Closed here rather than left to TearDown, so that the test can see the encryption end with
    // the session.
    CloseSession(testSession);
    EXPECT_FALSE(SessionEncrypted(testSession));
}

// Two modes, two versions and two directions of connecting make eight cases. The four with 64 MiB
// are spread so that two are passive and two active. A new row needs its protocol text to match
// its version setting.
INSTANTIATE_TEST_SUITE_P(
    Modes, VsftpdTlsTest,
    ::testing::Values(VsftpdCase{"Explicit13Passive", false, TlsVersions::Only13, "TLS 1.3", true, 64u << 20},
                      VsftpdCase{"Explicit13Active", false, TlsVersions::Only13, "TLS 1.3", false, 1u << 20},
                      VsftpdCase{"Explicit12Passive", false, TlsVersions::Only12, "TLS 1.2", true, 1u << 20},
                      VsftpdCase{"Explicit12Active", false, TlsVersions::Only12, "TLS 1.2", false, 64u << 20},
                      VsftpdCase{"Implicit13Passive", true, TlsVersions::Only13, "TLS 1.3", true, 1u << 20},
                      VsftpdCase{"Implicit13Active", true, TlsVersions::Only13, "TLS 1.3", false, 64u << 20},
                      VsftpdCase{"Implicit12Passive", true, TlsVersions::Only12, "TLS 1.2", true, 64u << 20},
                      VsftpdCase{"Implicit12Active", true, TlsVersions::Only12, "TLS 1.2", false, 1u << 20}),
    [](const ::testing::TestParamInfo<VsftpdCase> &info) { return std::string(info.param.name); });

// ---- pyftpdlib with TLS required on control and data connections ----

TEST_F(TlsTest, PyftpdlibRequiringTlsForControlAndData)
{
    TempDir root, local;
    WriteFileBytes(root.path() / "hello.txt", "hello over TLS\n");
    PyFtpServer server(root.path(), "tester", "s3cret-Tls9",
                       {"--tls", CertFile("good"), KeyFile("good"), "--tls-required"});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    // The server stays up for both rounds while each round logs on anew and closes its session at
    // the end, so the second handshake starts from a fresh control connection.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        currentProfile.passive = passive;
        ASSERT_NE(LogonAs(server.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9"), kNoSocket);
        EXPECT_TRUE(LoggedContaining("certificate verified"));
        ASSERT_EQ(Receive("NLST", local.path() / "names.txt", 'A'), ReplyCompletion);
        EXPECT_NE(ReadFileBytes(local.path() / "names.txt").find("hello.txt"), std::string::npos);
        ASSERT_EQ(Receive("RETR hello.txt", local.path() / "hello.txt"), ReplyCompletion);
        EXPECT_EQ(ReadFileBytes(local.path() / "hello.txt"), "hello over TLS\n");
        // Each round uploads under a name of its own. With a shared name, the file left by the
        // passive round could make a failed active upload look stored.
        const std::string name = passive ? "up-passive.bin" : "up-active.bin";
        // Small: pyftpdlib's TLS handler loses the end of larger uploads from
        // any client (vsftpd takes the large ones above).
        WriteFileBytes(local.path() / name, Pattern(10000, 3));
        ASSERT_EQ(Send(name, local.path() / name), ReplyCompletion);
        EXPECT_TRUE(ReadFileBytes(root.path() / name) == Pattern(10000, 3));
        CloseSession(testSession);
    }
    ExpectNoPasswordInClear("s3cret-Tls9");
}

// In FTP's stream mode the end of the data connection is also the end of the file, so a cut looks
// like a complete, shorter file unless the TLS close-notify is asked for. Here 262144 of 4194304
// bytes, one sixteenth, pass before the cut.
TEST_F(TlsTest, DataConnectionCutWithoutCloseNotifyFailsAndKeepsTheOldFile)
{
    TempDir root, local;
    WriteFileBytes(root.path() / "big.bin", Pattern(4u << 20, 5));
    PyFtpServer server(root.path(), "tester", "s3cret-Tls9",
                       {"--tls", CertFile("good"), KeyFile("good"), "--tls-required", "--cut-data-after", "262144"});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    ASSERT_NE(LogonAs(server.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9"), kNoSocket);
    // The server goes silent after the cut: a short reply time-out ends the wait.
    currentProfile.timeout = 5;
    // The short waits are set once the logon is done, so the logon itself is not held to them.
    SetReplyTimerPeriodForTesting(300);
    const fs::path mine = local.path() / "big.bin";
    // The target exists beforehand with other contents. Finding them unchanged shows that neither
    // the part that came nor an empty file took their place.
    WriteFileBytes(mine, "the user's old file");
    EXPECT_NE(Receive("RETR big.bin", mine), ReplyCompletion);
    EXPECT_TRUE(LoggedContaining("connection closed without TLS close-notify"));
    EXPECT_EQ(ReadFileBytes(mine), "the user's old file");
}

// ---- an IPv6 literal, as a profile may write it ----

// "[::1]" is the address ::1: its certificate verifies on the control
// connection and on the data connection that resumes it.
TEST_F(TlsTest, BracketedIpv6HostIsCheckedAsTheAddress)
{
    // Without an IPv6 loopback address the server could not listen there, so the test is reported
    // as skipped instead of failed.
    if (!HaveIpv6Loopback())
        GTEST_SKIP() << "this machine cannot bind ::1";
    TempDir root, local;
    WriteFileBytes(root.path() / "v6.txt", "over IPv6\n");
    PyFtpServer server(root.path(), "tester", "s3cret-Tls9",
                       {"--host", "::1", "--tls", CertFile("ipv6"), KeyFile("ipv6"), "--tls-required"});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    commandLineMode = true; // nobody to trust a certificate that fails: the session ends
    // Both spellings have to give the same result. The plain one shows that a failure with
    // brackets comes from the brackets, not from the server or its certificate.
    for (const char *host : {"[::1]", "::1"}) {
        SCOPED_TRACE(host);
        ClearMessageHistoryForTesting();
        currentProfile.host = host;
        testing::internal::CaptureStderr();
        const int control = LogonAs(server.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9");
        // The capture is ended before the assertion, which may leave the test. Left open, it would
        // swallow later messages, and a second capture could not start. The text is kept to
        // explain a failed logon.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(control, kNoSocket) << err;
        EXPECT_TRUE(LoggedContaining("certificate verified"));
        ASSERT_EQ(Receive("RETR v6.txt", local.path() / "v6.txt"), ReplyCompletion);
        EXPECT_EQ(ReadFileBytes(local.path() / "v6.txt"), "over IPv6\n");
        CloseSession(testSession);
    }
}

// ---- certificates that do not verify ----

struct CertificateCase {
    const char *name;
    // Names the pair the server presents, as CertFile and KeyFile take it.
    const char *certificate;
    // Written into the profile and checked against the certificate. An address and a host name are
    // matched in different ways, which is why one certificate, "wrongname", has two rows with two
    // different reasons.
    const char *host;
    const char *problem; // the reason shown; empty: verified
};

class CertificateTest : public TlsTest, public ::testing::WithParamInterface<CertificateCase> {};

// Headless, nobody can trust the certificate: the session ends before the
// password goes out, with the reason and the fingerprint on standard error.
TEST_P(CertificateTest, UnverifiedIsRefusedHeadlessWithReasonAndFingerprint)
{
    const CertificateCase &c = GetParam();
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Tls9", {"--tls", CertFile(c.certificate), KeyFile(c.certificate)});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    // The host has to be in the profile before LogonAs, which leaves it alone.
    currentProfile.host = c.host;
    commandLineMode = true;
    testing::internal::CaptureStderr();
    const int control = LogonAs(server.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9");
    const std::string err = testing::internal::GetCapturedStderr();
    // The row without a problem is the counterpart of the others: the same steps with a good
    // certificate do log on, so the refusals come from the certificate and not from command line
    // mode. The session left open is closed by TearDown.
    if (*c.problem == '\0') {
        EXPECT_NE(control, kNoSocket);
        EXPECT_TRUE(LoggedContaining("certificate verified"));
        return;
    }
    EXPECT_EQ(control, kNoSocket);
    // The handshake comes before the logon proper, so on refusal not even the user's name may have
    // gone out.
    EXPECT_FALSE(LoggedContaining("USER"));
    EXPECT_FALSE(LoggedContaining("PASS"));
    // The reason is wanted in two places, on standard error for whoever started the program and in
    // the log further down. The fingerprint is compared with what openssl computes from the file,
    // independently of the code under test.
    EXPECT_NE(err.find(c.problem), std::string::npos) << err;
    EXPECT_NE(err.find(Fingerprint(c.certificate)), std::string::npos) << err;
    EXPECT_TRUE(LoggedContaining(c.problem));
}

// The reasons are looked for as part of the text, so a change in their wording has to be followed
// here. The last row checks "good" by name, while other tests use it with the address.
INSTANTIATE_TEST_SUITE_P(
    Problems, CertificateTest,
    ::testing::Values(CertificateCase{"SelfSigned", "self", "127.0.0.1", "self-signed certificate"},
                      CertificateCase{"Expired", "expired", "127.0.0.1", "certificate has expired"},
                      CertificateCase{"WrongAddress", "wrongname", "127.0.0.1", "IP address mismatch"},
                      CertificateCase{"WrongName", "wrongname", "localhost", "hostname mismatch"},
                      CertificateCase{"GoodByName", "good", "localhost", ""}),
    [](const ::testing::TestParamInfo<CertificateCase> &info) { return std::string(info.param.name); });

// Three servers show in turn a pinned certificate that would not verify by itself, a different
// one, and one that verifies but is not the pinned one. The pin is set once and stays in the
// profile for the two logons that must fail.
TEST_F(TlsTest, PinnedCertificateIsAcceptedAndAnotherOneFailsLoudly)
{
    TempDir root, local;
    const std::string pin = "sha256:" + Fingerprint("self");
    // Seven characters of "sha256:" and two hex digits for each of the 32 bytes. The check also
    // stops the test when openssl gave no fingerprint, as the pin would then be just the prefix.
    ASSERT_EQ(pin.size(), 7u + 64u);
    {
        PyFtpServer server(root.path(), "tester", "s3cret-Tls9", {"--tls", CertFile("self"), KeyFile("self")});
        ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
        currentProfile.certificatePin = pin;
        ASSERT_NE(LogonAs(server.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9"), kNoSocket);
        EXPECT_TRUE(LoggedContaining("certificate pinned"));
        WriteFileBytes(root.path() / "a.txt", "pinned");
        ASSERT_EQ(Receive("RETR a.txt", local.path() / "a.txt"), ReplyCompletion);
        EXPECT_EQ(ReadFileBytes(local.path() / "a.txt"), "pinned");
        CloseSession(testSession);
    }
    // The first logon did send USER. Its lines have to go before the log can show that the second
    // one did not.
    ClearLog();
    PyFtpServer server(root.path(), "tester", "s3cret-Tls9", {"--tls", CertFile("other"), KeyFile("other")});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    commandLineMode = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LogonAs(server.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9"), kNoSocket);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("server's certificate changed"), std::string::npos) << err;
    EXPECT_NE(err.find(Fingerprint("other")), std::string::npos) << err;
    // The log names the certificate that was expected, and standard error the one that came, so
    // the two can be compared.
    EXPECT_TRUE(LoggedContaining(pin));
    EXPECT_FALSE(LoggedContaining("USER"));
    EXPECT_EQ(currentProfile.certificatePin, pin); // the pin stays as the user set it

    // A pin holds even against a certificate that verifies.
    ClearLog();
    // The server before it is still running, each on a port of its own. Command line mode and the
    // pin are also still in force.
    PyFtpServer good(root.path(), "tester", "s3cret-Tls9", {"--tls", CertFile("good"), KeyFile("good")});
    ASSERT_NE(good.Port(), 0) << "pyftpdlib did not start";
    testing::internal::CaptureStderr();
    EXPECT_EQ(LogonAs(good.Port(), TlsMode::ExplicitRequired, "tester", "s3cret-Tls9"), kNoSocket);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("server's certificate changed"), std::string::npos);
    EXPECT_FALSE(LoggedContaining("USER"));
}

TEST_F(TlsTest, PinsMatchWhateverTheCaseAndColons)
{
    // The prefix is taken in either case, the colons are skipped and the digits compared without
    // regard to case, so "AB:cd:01" equals "abcd01".
    EXPECT_TRUE(PinMatches("SHA256:AB:cd:01", "abcd01"));
    EXPECT_FALSE(PinMatches("sha256:abcd02", "abcd01"));
    // The prefix is required: bare digits do not say which hash they are, and match nothing even
    // when they are equal.
    EXPECT_FALSE(PinMatches("abcd01", "abcd01"));
    // A pin without digits must not match, although both sides are empty here. Otherwise a missing
    // fingerprint would satisfy an empty pin.
    EXPECT_FALSE(PinMatches("sha256:", ""));
}

// ---- a man in the middle before the handshake ----

// Relays one connection between the client and a server on 127.0.0.1, and
// adds `injected` right behind the server's 234, in the same segment, as
// someone on the way could.
class InjectingRelay {
public:
    // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
    // back. Binding and listening are done before the constructor returns, so a client can connect
    // at once even if the thread has not reached accept. The thread starts last, when all it reads
    // is in place.
    InjectingRelay(uint16_t serverPort, std::string injected) : injected_(std::move(injected))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, serverPort] { Run(serverPort); });
    }
    // The order matters: the thread may still be using the listener, so it is told to stop and
    // joined before the socket is closed. While relaying it notices within about 100 milliseconds.
    // If no client ever came, the join can last until the 5 seconds of waiting for one are over.
    ~InjectingRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    // Tells the test that the 234 did pass and the extra bytes went out with it. Without that, a
    // failed logon would prove nothing about them.
    bool Injected() const { return injected_done_; }

private:
    void Run(uint16_t serverPort)
    {
        // Serves a single client and gives up after 5 seconds without one. Nothing else is open at
        // that point, so it can simply return.
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, 5000) <= 0)
            return;
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(serverPort);
        if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            // An upper limit for the whole relay, so that a client and server that both stay
            // connected cannot keep the thread running for good.
            const auto until = Clock::now() + std::chrono::seconds(10);
            char buf[16384];
            while (!stop_ && Clock::now() < until) {
                pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                if (::poll(p, 2, 100) <= 0)
                    continue;
                // Any event leads to a read, not just arrived data. A hang-up or an error then
                // shows as a result of 0 or less and ends the loop, instead of waking poll over
                // and over.
                if (p[0].revents) {
                    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                    if (n <= 0 || ::send(server, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                        break;
                }
                if (p[1].revents) {
                    const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                    if (n <= 0)
                        break;
                    std::string out(buf, static_cast<size_t>(n));
                    // Looks at the beginning of what one read returned, which is where the 234
                    // stands when it answers AUTH TLS by itself. The flag limits the addition to
                    // one time, so the encrypted bytes that follow pass unchanged.
                    if (!injected_done_ && out.rfind("234", 0) == 0) {
                        out += injected_;
                        injected_done_ = true;
                    }
                    if (::send(client, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
                        break;
                }
            }
        }
        // Reached on each way out of the loop and also when connecting failed. Closing both sides
        // lets client and server see the end whichever of them stopped first.
        if (client >= 0)
            ::close(client);
        ::close(server);
    }

    std::string injected_;
    int listener_ = -1;
    uint16_t port_ = 0;
    // Both flags are shared between the test's thread and the relay's, one set by the destructor
    // and the other by Run, hence atomic.
    std::atomic<bool> stop_{false};
    std::atomic<bool> injected_done_{false};
    std::thread thread_;
};

TEST_F(TlsTest, RepliesInjectedBeforeTheHandshakeEndTheSession)
{
    TempDir anonRoot, userRoot;
    VsftpdServer server;
    ASSERT_EQ(server.Start(anonRoot.path(), userRoot.path(), VsftpdTls{CertFile("good"), KeyFile("good"), false}),
              "");
    // The added lines are answers to USER and PASS. A client that kept them for later would take
    // them for the server's replies and believe itself logged on, so they must be neither obeyed
    // nor logged as replies.
    InjectingRelay relay(static_cast<uint16_t>(server.port()), "331 send the password\r\n230 logged in\r\n");
    EXPECT_EQ(LogonAs(relay.Port(), TlsMode::ExplicitRequired, VsftpdServer::kUser, "not-the-password-7"), kNoSocket);
    EXPECT_TRUE(relay.Injected());
    EXPECT_TRUE(LoggedContaining("The server sent data before the TLS handshake with 127.0.0.1"));
    EXPECT_FALSE(Logged("230 logged in"));
    EXPECT_FALSE(LoggedContaining("USER"));
    EXPECT_FALSE(SessionEncrypted(testSession));
}

// ---- scripted peers: refusals and garbage ----

TEST_F(TlsTest, RefusedAuthEndsARequiredSessionBeforeUserAndGoesOnInClearWhenOnlyOffered)
{
    {
        // The script ends with the refusal. TLS is required here, so the client has to give up
        // instead of going on with the logon.
        ScriptedFtpServer server(Script().Greet("220 hi").Expect("AUTH TLS").Reply("502 not here"));
        EXPECT_EQ(LogonAs(server.Port(), TlsMode::ExplicitRequired, "bob", "pw-in-clear1"), kNoSocket);
        // Nothing after AUTH TLS: no USER, no PASS.
        EXPECT_TRUE(server.ScriptFollowed());
        EXPECT_TRUE(LoggedContaining("refused AUTH TLS"));
        // Checked on what the server received, which does not depend on how the client's log shows
        // a password.
        EXPECT_EQ(server.ReceivedBytes().find("pw-in-clear1"), std::string::npos);
    }
    ClearLog();
    // The same refusal, but the script goes on with USER on the same connection: no second
    // connection is made for the clear session. The 230 straight after USER logs on without a
    // password.
    ScriptedFtpServer server(
        Script().Greet("220 hi").Expect("AUTH TLS").Reply("502 not here").Expect("USER bob").Reply("230 in"));
    EXPECT_NE(LogonAs(server.Port(), TlsMode::ExplicitIfOffered, "bob", "pw"), kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(LoggedContaining("goes on in clear"));
    EXPECT_FALSE(SessionEncrypted(testSession));
}

TEST_F(TlsTest, GarbageAfterAuthFailsFastWithoutSendingTheUser)
{
    // Three things that can stand where the handshake should begin. The binary one gives its
    // length because it holds a zero byte, at which a plain C string would end: 5 bytes, 24
    // characters and the closing zero make 30.
    const struct {
        const char *name;
        std::string bytes;
    } peers[] = {
        {"text", "220 this is no TLS at all, just more FTP text\r\n"},
        {"binary", std::string("\x16\x03\x03\x00\x05garbage and more garbage", 30)},
        {"silence then close", ""},
    };
    for (const auto &peer : peers) {
        SCOPED_TRACE(peer.name);
        ClearLog();
        Script script = Script().Greet("220 hi").Expect("AUTH TLS").Reply("234 go ahead");
        // Nothing is sent for the empty entry, so that peer just keeps silent and then closes.
        if (!peer.bytes.empty())
            script.Raw(peer.bytes);
        script.Pause(200).Close();
        ScriptedFtpServer server(script);
        const auto start = Clock::now();
        EXPECT_EQ(LogonAs(server.Port(), TlsMode::ExplicitRequired, "bob", "pw-in-clear2"), kNoSocket);
        // The failure has to come from the bytes or the close, well before a time-out would end
        // the wait.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        // Bytes that came before the handshake are refused as such, or
        // fail it when they come a moment later.
        EXPECT_TRUE(LoggedContaining("TLS with 127.0.0.1 failed") || LoggedContaining("before the TLS handshake"));
        EXPECT_EQ(server.ReceivedBytes().find("USER"), std::string::npos);
        EXPECT_EQ(server.ReceivedBytes().find("pw-in-clear2"), std::string::npos);
    }
}

// ---- two sessions at once: vsftpd over TLS and pyftpdlib in clear ----

class TwoSessionsTest : public TlsTest {
protected:
    void SetUp() override
    {
        TlsTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, while TearDown still runs.
        // That is why TearDown looks at the sockets first and does not take the logons for
        // granted.
        ASSERT_EQ(vsftpd_.Start(vsAnon_.path(), vsUser_.path(), VsftpdTls{CertFile("good"), KeyFile("good"), false}), "")
            << "vsftpd did not start";
        py_ = std::make_unique<PyFtpServer>(pyRoot_.path(), "tester", "s3cret-Tls9");
        ASSERT_NE(py_->Port(), 0) << "pyftpdlib did not start";
    }

    void TearDown() override
    {
        // Closes just the session this class adds. The other one is testSession under a second
        // name, and the base class sees to it.
        if (py.controlSocket != kNoSocket && py.connected)
            CloseSession(py);
        ForgetSessionTls(py);
        TlsTest::TearDown();
    }

    // Logons take their profile for their time: the reply reader and the
    // host type detection read the profile in use.
    bool LogonBoth()
    {
        // Both logons go through the one current profile, so it is filled in anew for each.
        // Afterwards it holds the values of the clear session, and the later transfers on vs run
        // although its tls field says Plain.
        currentProfile.port = static_cast<uint32_t>(vsftpd_.port());
        currentProfile.tls = TlsMode::ExplicitRequired;
        currentProfile.userId = VsftpdServer::kUser;
        currentProfile.password = VsftpdServer::kPassword;
        if (Logon(vs, currentProfile) == kNoSocket)
            return false;
        currentProfile.port = py_->Port();
        currentProfile.tls = TlsMode::Plain;
        currentProfile.userId = "tester";
        currentProfile.password = "s3cret-Tls9";
        return Logon(py, currentProfile) != kNoSocket;
    }

    // An ASSERT in here leaves this function but not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    void PutOnVsftpd(const std::string &name, const std::string &bytes)
    {
        WriteFileBytes(vsUser_.path() / name, bytes);
        const passwd *pw = getpwnam(VsftpdServer::kUser);
        ASSERT_NE(pw, nullptr);
        ASSERT_EQ(::chown((vsUser_.path() / name).c_str(), pw->pw_uid, pw->pw_gid), 0);
    }

    // A reference, so the helpers and the cleanup written for testSession apply to it as well.
    Session &vs = testSession; // vsftpd, TLS
    Session py;                // pyftpdlib, clear text
    // Declared before the servers, so they are destroyed after them: the directories outlast the
    // processes that serve them.
    TempDir vsAnon_, vsUser_, pyRoot_, local_;
    VsftpdServer vsftpd_;
    std::unique_ptr<PyFtpServer> py_;
};

// The two sessions take turns step by step, so that state kept in common instead of in the
// Session, such as the directory, the reply text or the data protection, would show up in the
// other one's results.
TEST_F(TwoSessionsTest, ListReceiveAndSendInterleavedEachOnItsOwnServer)
{
    // Different sizes and seeds, so a file that came from the wrong server differs in length as
    // well as in contents.
    const std::string vsBytes = Pattern(3 << 20, 11), pyBytes = Pattern(5 << 20, 12);
    ASSERT_NO_FATAL_FAILURE(PutOnVsftpd("vs-file.bin", vsBytes));
    WriteFileBytes(pyRoot_.path() / "py-file.bin", pyBytes);
    fs::create_directory(pyRoot_.path() / "sub");
    ASSERT_TRUE(LogonBoth());
    EXPECT_TRUE(SessionEncrypted(vs));
    EXPECT_FALSE(SessionEncrypted(py));

    // Each session keeps its own directory.
    ASSERT_EQ(ChangeRemoteDirectory(py, "sub"), ReplyCompletion);
    ASSERT_EQ(PrintRemoteDirectory(py), ReplyCompletion);
    ASSERT_EQ(PrintRemoteDirectory(vs), ReplyCompletion);
    // The two servers name directories differently: one counts from its served root, the other
    // gives the full path. Each reply text is read after both commands, so it also has to survive
    // the other session's command.
    EXPECT_NE(std::string(py.ReplyText()).find("\"/sub\""), std::string::npos) << py.ReplyText();
    EXPECT_NE(std::string(vs.ReplyText()).find("\"" + vsUser_.str() + "\""), std::string::npos) << vs.ReplyText();
    // Back to the root, where py-file.bin lies, before the listing and the receive that need it.
    ASSERT_EQ(ChangeRemoteDirectory(py, ".."), ReplyCompletion);

    // Listings, files and sends alternate between the two.
    const fs::path vsList = local_.path() / "vs.txt", pyList = local_.path() / "py.txt";
    ASSERT_EQ(ReceiveFile(vs, "LIST", vsList.string(), 'A'), ReplyCompletion);
    ASSERT_EQ(ReceiveFile(py, "LIST", pyList.string(), 'A'), ReplyCompletion);
    // Each listing must hold its own file and lack the other's, so a mixed-up listing cannot pass.
    EXPECT_NE(ReadFileBytes(vsList).find("vs-file.bin"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(vsList).find("py-file.bin"), std::string::npos);
    EXPECT_NE(ReadFileBytes(pyList).find("py-file.bin"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(pyList).find("vs-file.bin"), std::string::npos);

    const fs::path vsGot = local_.path() / "vs-got", pyGot = local_.path() / "py-got";
    ASSERT_EQ(ReceiveFile(vs, "RETR vs-file.bin", vsGot.string(), 'I'), ReplyCompletion);
    ASSERT_EQ(ReceiveFile(py, "RETR py-file.bin", pyGot.string(), 'I'), ReplyCompletion);
    // Each server is sent the file that came from the other, so the bytes cross from the encrypted
    // session to the clear one and back, and a stored file cannot be mistaken for one already
    // there.
    std::string toVs = "STOR from-py.bin", toPy = "STOR from-vs.bin";
    ASSERT_EQ(SendFile(vs, toVs, pyGot.string(), 'I'), ReplyCompletion);
    ASSERT_EQ(SendFile(py, toPy, vsGot.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(ReadFileBytes(vsGot) == vsBytes);
    EXPECT_TRUE(ReadFileBytes(pyGot) == pyBytes);
    EXPECT_TRUE(ReadFileBytes(vsUser_.path() / "from-py.bin") == pyBytes);
    EXPECT_TRUE(ReadFileBytes(pyRoot_.path() / "from-vs.bin") == vsBytes);
    // The protection of data connections belongs to the session: the TLS logon set it for one and
    // left the other without.
    EXPECT_EQ(py.dataProtected, 0);
    EXPECT_EQ(vs.dataProtected, 1);
    ExpectNoPasswordInClear(VsftpdServer::kPassword);
}

TEST_F(TwoSessionsTest, ACancelEndsOneSessionsTransferWhileTheOtherGoesOn)
{
    // Large enough that both transfers should still be running when the cancel comes. A pair that
    // ends too early is reported below.
    const std::string vsBytes = Pattern(64 << 20, 21), pyBytes = Pattern(48 << 20, 22);
    ASSERT_NO_FATAL_FAILURE(PutOnVsftpd("big.bin", vsBytes));
    WriteFileBytes(pyRoot_.path() / "big.bin", pyBytes);
    ASSERT_TRUE(LogonBoth());

    const fs::path vsGot = local_.path() / "vs-big", pyGot = local_.path() / "py-big";
    // Still -1 while the worker runs, then the result of its ReceiveFile. Atomic because the main
    // thread reads them during the transfers.
    std::atomic<int> vsResult{-1}, pyResult{-1};
    // Both workers refer to local variables, so they have to be joined before the test can be
    // left. For that reason no ASSERT stands between here and the joins.
    std::thread vsWorker([&] { vsResult = ReceiveFile(vs, "RETR big.bin", vsGot.string(), 'I'); });
    std::thread pyWorker([&] { pyResult = ReceiveFile(py, "RETR big.bin", pyGot.string(), 'I'); });
    // Both files coming in (their partial files growing), then the one from
    // vsftpd is cancelled as the status dialog's Cancel does it.
    const auto arrived = [&](const std::string &name) {
        // The name is looked for anywhere in the file name, since a partial file carries more
        // around it. Error codes are used instead of exceptions because the workers create and
        // rename files meanwhile, and an exception would leave the test with its threads running.
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(local_.path(), ec))
            if (entry.path().filename().string().find(name) != std::string::npos && entry.file_size(ec) > (1u << 20))
                return true;
        return false;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Waits until each file has passed 1 MiB, and also stops when a transfer has ended or 20
    // seconds are over, so a failed receive does not keep the test here.
    while (!(arrived("vs-big") && arrived("py-big")) && vsResult < 0 && pyResult < 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the cancel, which makes the first transfer end. Later the two cases could not be
    // told apart.
    const bool bothRan = vsResult < 0 && pyResult < 0;
    vs.stopRequested = 1;
    vs.cancelled = 1;
    vsWorker.join();
    pyWorker.join();

    EXPECT_TRUE(bothRan) << "a transfer ended before both had begun";
    EXPECT_NE(vsResult, ReplyCompletion);
    EXPECT_FALSE(fs::exists(vsGot)) << "a cancelled receive left a file in place";
    EXPECT_EQ(pyResult, ReplyCompletion);
    EXPECT_TRUE(ReadFileBytes(pyGot) == pyBytes) << "the other session's file differs";
    // The cancel was set on the other session and must not have spread to this one.
    EXPECT_EQ(py.cancelled, 0);

    // Both sessions stay usable: the cancelled one lists, the other sends.
    const fs::path vsList = local_.path() / "after.txt";
    // The test does not reset the two flags it set, so this listing also shows that an old cancel
    // does not stop the session's next transfer.
    EXPECT_EQ(ReceiveFile(vs, "LIST", vsList.string(), 'A'), ReplyCompletion);
    EXPECT_NE(ReadFileBytes(vsList).find("big.bin"), std::string::npos);
    std::string back = "STOR back.bin";
    EXPECT_EQ(SendFile(py, back, pyGot.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(ReadFileBytes(pyRoot_.path() / "back.bin") == pyBytes);
}

} // namespace
