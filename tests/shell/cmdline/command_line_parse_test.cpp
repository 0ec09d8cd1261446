#include "shell/command_line_parse.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// A line and what it should parse to. When `valid` is false the later fields are not compared, so
// such rows leave them false or empty.
struct Case {
    const char *line;
    bool valid;
    bool sending;
    bool ascii;
    const char *host;
    const char *path;
    const char *local;
    // The last part of the remote path: "readme.txt" for "/pub/readme.txt", the whole path when it
    // has no slash, and empty for "host:".
    const char *base;
};

// Shows the command line itself as the parameter in test output, in place of a byte dump of the
// struct.
void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class CommandLineForms : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineForms, SplitIntoHostPathAndLocalName)
{
    const Case &c = GetParam();
    const CommandLineRequest r = ParseCommandLineRequest(c.line);
    // Fatal on a mismatch, since the parts of a request with the wrong validity would only add
    // noise; the parser's own error is printed with it.
    ASSERT_EQ(r.valid, c.valid) << r.error;
    if (!c.valid)
        return;
    EXPECT_EQ(r.sending, c.sending);
    EXPECT_EQ(r.ascii, c.ascii);
    EXPECT_EQ(r.hostPart, c.host);
    EXPECT_EQ(r.remotePath, c.path);
    EXPECT_EQ(r.localName, c.local);
    EXPECT_EQ(r.remoteBase, c.base);
}

// The slash after a host in the "//host/" forms is a separator and is dropped, giving "pub/a",
// whereas "server1:/pub/a" keeps its slash. "local:" before the remote part means sending, after
// it receiving under that name. Backslashes in a local name become slashes. "-asci" is no option,
// so it stays in the path, blank included. A bracketed host needs "]:" after it, hence the
// refusals of "[::1]/pub/a" and "[::1:/pub/a".
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineForms,
    ::testing::Values(
        Case{"server1:/pub/readme.txt", true, false, false, "server1", "/pub/readme.txt", "", "readme.txt"},
        Case{"ftp://server1/pub/readme.txt", true, false, false, "server1", "pub/readme.txt", "", "readme.txt"},
        Case{"file://server1/pub/a", true, false, false, "server1", "pub/a", "", "a"},
        Case{"//server1/pub/a", true, false, false, "server1", "pub/a", "", "a"},
        Case{"//server1:/pub/a", true, false, false, "server1", "/pub/a", "", "a"},
        Case{"local:c:\\tmp\\a.zip server1:/incoming/a.zip", true, true, false, "server1", "/incoming/a.zip",
             "c:/tmp/a.zip", "a.zip"},
        Case{"local:/tmp/a.zip    server1:/in/a.zip", true, true, false, "server1", "/in/a.zip", "/tmp/a.zip",
             "a.zip"},
        Case{"server1:/pub local:c:/x", true, false, false, "server1", "/pub", "c:/x", "pub"},
        Case{"work:/data/file -ascii", true, false, true, "work", "/data/file", "", "file"},
        Case{"-ascii work:/data/file", true, false, true, "work", "/data/file", "", "file"},
        Case{"work:/data/file -asci", true, false, false, "work", "/data/file -asci", "", "file -asci"},
        Case{"host:file", true, false, false, "host", "file", "", "file"},
        Case{"host:", true, false, false, "host", "", "", ""},
        Case{"no-colon-here", false, false, false, "", "", "", ""},
        Case{"ftp://hostonly", false, false, false, "", "", "", ""},
        Case{"[::1]:/pub/a", true, false, false, "::1", "/pub/a", "", "a"},
        Case{"local:/tmp/a [fe80::1]:in/a", true, true, false, "fe80::1", "in/a", "/tmp/a", "a"},
        Case{"[::1]/pub/a", false, false, false, "", "", "", ""},
        Case{"[::1:/pub/a", false, false, false, "", "", "", ""},
        Case{"", false, false, false, "", "", "", ""}));

// The URL forms: the scheme sets TLS for ftps and ftpes only, a port is
// optional, a host in brackets is an IPv6 address; the path is read as ever,
// after the host's "/", so relative to the logon directory.
struct UrlCase {
    const char *line;
    bool sending;
    const char *host;
    const char *path;
    // 0 stands for no port given, which also covers an empty one as in "h.example:/a"; an explicit
    // 0 is an error instead.
    uint32_t port;
    // Empty when the line says nothing about TLS, which differs from naming any mode.
    std::optional<TlsMode> tls;
};

void PrintTo(const UrlCase &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class CommandLineUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(CommandLineUrls, GiveHostPortSecurityAndPath)
{
    const UrlCase &c = GetParam();
    const CommandLineRequest r = ParseCommandLineRequest(c.line);
    ASSERT_TRUE(r.valid) << r.error;
    EXPECT_EQ(r.sending, c.sending);
    EXPECT_EQ(r.hostPart, c.host);
    EXPECT_EQ(r.remotePath, c.path);
    EXPECT_EQ(r.port, c.port);
    // Two optionals are equal only if both are empty or both hold the same mode, so a scheme that
    // wrongly set a mode would fail the std::nullopt rows.
    EXPECT_EQ(r.tls, c.tls);
}

// Each converts to a filled optional in the rows below.
constexpr auto kImplicit = TlsMode::Implicit;
constexpr auto kRequired = TlsMode::ExplicitRequired;

// Leading zeros in a port are harmless: 00021 is 21. The path loses its separator slash before it
// is decoded, so "/%2Fetc/x" becomes "/etc/x", an absolute path. Decoding is a single pass:
// "a%25b%" gives "a%b%", and a "%" without two hex digits after it stays as written. "work:/a%20b"
// is not a URL and keeps its "%20". The "e" after \x9f is a separate literal because it is a hex
// digit itself.
INSTANTIATE_TEST_SUITE_P(
    Urls, CommandLineUrls,
    ::testing::Values(UrlCase{"ftp://h.example/pub/a", false, "h.example", "pub/a", 0, std::nullopt},
                      UrlCase{"ftp://h.example:2121/pub/a", false, "h.example", "pub/a", 2121, std::nullopt},
                      UrlCase{"FTP://h.example:21/a", false, "h.example", "a", 21, std::nullopt},
                      UrlCase{"ftp://h.example:/a", false, "h.example", "a", 0, std::nullopt},
                      UrlCase{"ftp://h.example:65535/", false, "h.example", "", 65535, std::nullopt},
                      UrlCase{"ftp://h.example:00021/a", false, "h.example", "a", 21, std::nullopt},
                      UrlCase{"ftps://h.example/pub/a", false, "h.example", "pub/a", 0, kImplicit},
                      UrlCase{"ftps://h.example:8990/a", false, "h.example", "a", 8990, kImplicit},
                      UrlCase{"ftpes://h.example/a", false, "h.example", "a", 0, kRequired},
                      UrlCase{"ftpes://h.example:2121/d/e/f", false, "h.example", "d/e/f", 2121, kRequired},
                      UrlCase{"ftp://[::1]:2121/pub/a", false, "::1", "pub/a", 2121, std::nullopt},
                      UrlCase{"ftp://[2001:db8::7]/a", false, "2001:db8::7", "a", 0, std::nullopt},
                      UrlCase{"ftpes://[::1]:2121/a", false, "::1", "a", 2121, kRequired},
                      UrlCase{"local:/tmp/x ftp://[::1]:2121/in/x", true, "::1", "in/x", 2121, std::nullopt},
                      UrlCase{"local:/tmp/x ftps://h.example:990/in/x -ascii", true, "h.example", "in/x", 990, kImplicit},
                      UrlCase{"ftp://h.example/a:b", false, "h.example", "a:b", 0, std::nullopt},
                      UrlCase{"work:/a", false, "work", "/a", 0, std::nullopt},
                      // A URL's path is percent-encoded, as a file manager hands it over.
                      UrlCase{"ftp://h.example/pub/my%20file.txt", false, "h.example", "pub/my file.txt", 0,
                              std::nullopt},
                      UrlCase{"ftp://h.example/%2Fetc/x", false, "h.example", "/etc/x", 0, std::nullopt},
                      UrlCase{"ftp://h.example/gr%C3%bc%C3%9Fe", false, "h.example", "gr\xc3\xbc\xc3\x9f" "e", 0,
                              std::nullopt},
                      UrlCase{"ftp://h.example/a%25b%", false, "h.example", "a%b%", 0, std::nullopt},
                      UrlCase{"ftp://h.example/100%.txt%4", false, "h.example", "100%.txt%4", 0, std::nullopt},
                      UrlCase{"ftp://h.example/%zz%2", false, "h.example", "%zz%2", 0, std::nullopt},
                      UrlCase{"local:/tmp/x ftp://h.example/in/a%20b", true, "h.example", "in/a b", 0,
                              std::nullopt},
                      UrlCase{"work:/a%20b", false, "work", "/a%20b", 0, std::nullopt}));

// sftp:// speaks SSH, its path counted from the server's root ("/~/" from
// home); any URL may name its user, never a password.
TEST(CommandLineUrls, SftpAndUsersGiveTheProtocolTheUserAndTheWholePath)
{
    struct Case {
        const char *line;
        ProfileProtocol protocol;
        const char *user, *host, *path;
        uint32_t port;
    };
    constexpr auto kSftp = ProfileProtocol::Sftp, kFtp = ProfileProtocol::Ftp;
    const Case cases[] = {
        {"sftp://h.example/srv/a b", kSftp, "", "h.example", "/srv/a b", 0},
        {"sftp://ann@h.example:2222/srv/a", kSftp, "ann", "h.example", "/srv/a", 2222},
        {"sftp://h.example/~/notes.txt", kSftp, "", "h.example", "notes.txt", 0},
        {"sftp://[::1]:22/x", kSftp, "", "::1", "/x", 22},
        {"SFTP://h.example/", kSftp, "", "h.example", "/", 0},
        {"local:/tmp/x sftp://bob%40corp@h.example/in/x", kSftp, "bob@corp", "h.example", "/in/x", 0},
        {"ftp://ann@h.example/pub/a", kFtp, "ann", "h.example", "pub/a", 0},
        {"work:/a", kFtp, "", "work", "/a", 0},
    };
    for (const Case &c : cases) {
        const CommandLineRequest r = ParseCommandLineRequest(c.line);
        ASSERT_TRUE(r.valid) << c.line << ": " << r.error;
        EXPECT_EQ(r.protocol, c.protocol) << c.line;
        EXPECT_EQ(r.user, c.user) << c.line;
        EXPECT_EQ(r.hostPart, c.host) << c.line;
        EXPECT_EQ(r.remotePath, c.path) << c.line;
        EXPECT_EQ(r.port, c.port) << c.line;
    }
    EXPECT_EQ(ParseLinkRequest("sftp://h.example/a").protocol, ProfileProtocol::Sftp);
    for (const auto &[line, says] : {std::pair{"sftp://ann:secret@h.example/a", "A password in a link is not taken"},
                                     std::pair{"ftp://@h.example/a", "No user before \"@\""},
                                     std::pair{"sftp://ann@/a", "No host name"}}) {
        const CommandLineRequest r = ParseCommandLineRequest(line);
        EXPECT_FALSE(r.valid) << line;
        EXPECT_NE(r.error.find(says), std::string::npos) << line << ": " << r.error;
        EXPECT_EQ(r.error.find("secret"), std::string::npos) << "the password was shown";
    }
}

// Each bad URL is refused with what is wrong, the URL, and the syntax.
TEST(CommandLineErrors, BadUrlsNameTheirFault)
{
    struct Bad {
        const char *line;
        // A fragment of the error; the rows with the full text pin its wording, the shorter ones
        // only the part that matters.
        const char *says;
    };
    // 65536 would turn into 0 in 16 bits, and the port of twenty nines is beyond 64 bits, so
    // neither may wrap into a valid number. Signs, blanks and trailing letters are refused too.
    // For bad escapes the first one is named as the URL spells it: "%0D%0A" reports %0D, and "%0a"
    // keeps its lower case.
    const Bad cases[] = {
        {"ftp://h.example:0/a", "The port \"0\" is not a number from 1 to 65535 in ftp://h.example:0/a"},
        {"ftp://h.example:65536/a", "The port \"65536\" is not"},
        {"ftp://h.example:99999999999999999999/a", "is not a number from 1 to 65535"},
        {"ftps://h.example:21x/a", "The port \"21x\" is not"},
        {"ftp://h.example:-1/a", "The port \"-1\" is not"},
        {"ftp://h.example: 21/a", "The port \" 21\" is not"},
        {"ftp://[::1/a", "No \"]\" after the IPv6 address in ftp://[::1/a"},
        {"ftp://[::1]x/a", "Only \":port\" may follow \"]\""},
        {"ftp://[]:21/a", "No host name in ftp://[]:21/a"},
        {"ftpes:///a", "No host name in ftpes:///a"},
        {"ftp://:21/a", "No host name"},
        {"local:/tmp/x ftp://h:0/a", "The port \"0\""},
        // Decoded, these would end the command and start another.
        {"ftp://h.example/a%0D%0ADELE%20b", "The path holds a control character (%0D) in ftp://h.example/a%0D"},
        {"ftp://h.example/a%0ab", "control character (%0a)"},
        {"ftp://h.example/a%00b", "control character (%00)"},
        {"ftp://h.example/a%7Fb", "control character (%7F)"},
        {"ftp://h.example/a%FF%F4b", "The path holds a Telnet IAC byte (%FF) in ftp://h.example/a%FF"},
    };
    for (const Bad &c : cases) {
        const CommandLineRequest r = ParseCommandLineRequest(c.line);
        EXPECT_FALSE(r.valid) << c.line;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.line << ": " << r.error;
        // The syntax text must be there as well, so the user sees both the fault and the right
        // form.
        EXPECT_NE(r.error.find(kCommandLineSyntax), std::string::npos) << c.line;
    }
    // Without a slash after the host the line is not read as a URL with a fault, so the error is
    // the bare syntax text.
    EXPECT_EQ(ParseCommandLineRequest("ftps://hostonly").error, kCommandLineSyntax);
}

} // namespace

TEST(CommandLineErrors, SendWithoutLocalNameNamesTheProblem)
{
    // "local:" is followed by a blank, so the name to send is empty although the remote part is
    // sound. The problem goes on a line of its own before the syntax text.
    const CommandLineRequest r = ParseCommandLineRequest("local: server1:/in/a");
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.error, std::string("Can't send file with no name\n") + kCommandLineSyntax);
    EXPECT_EQ(ParseCommandLineRequest("nothing").error, kCommandLineSyntax);
}

// An option may stand before or after the remote part, and taking it out must also take its blank:
// "work:/data/file -ascii -resume" has to leave "/data/file" with nothing trailing.
TEST(CommandLineOptions, ResumeAndAsciiInAnyOrderLeaveThePathWhole)
{
    struct OptionCase {
        const char *line;
        bool ascii, resume;
        const char *path;
    } cases[] = {
        {"work:/data/file", false, false, "/data/file"},
        {"work:/data/file -resume", false, true, "/data/file"},
        {"-resume work:/data/file", false, true, "/data/file"},
        {"work:/data/file -ascii -resume", true, true, "/data/file"},
        {"-resume work:/data/file -ascii", true, true, "/data/file"},
        {"local:/tmp/f work:/data/f -resume", false, true, "/data/f"},
    };
    for (const OptionCase &c : cases) {
        // Names the row in each failure below, which the loop would otherwise hide.
        SCOPED_TRACE(c.line);
        const CommandLineRequest r = ParseCommandLineRequest(c.line);
        ASSERT_TRUE(r.valid) << r.error;
        EXPECT_EQ(r.ascii, c.ascii);
        EXPECT_EQ(r.resume, c.resume);
        EXPECT_EQ(r.remotePath, c.path);
    }
}

// Options and "local:" count only as whole arguments: inside a URL or a path
// they are letters of it, as a crafted link would use them.
TEST(CommandLineOptions, AreWholeArgumentsNeverPartsOfAUrlOrPath)
{
    // Expected results for lines where option text turns up inside something longer. The flags
    // come last, in the order sending, ascii, resume.
    struct WholeCase {
        const char *line;
        const char *path;
        const char *local;
        bool sending, ascii, resume;
    } cases[] = {
        {"ftp://h/x/local:/home/u/.bashrc", "x/local:/home/u/.bashrc", "", false, false, false},
        {"ftp://h/local:../../.config/autostart/evil.desktop", "local:../../.config/autostart/evil.desktop", "",
         false, false, false},
        {"ftp://h/dir-ascii/big.bin", "dir-ascii/big.bin", "", false, false, false},
        {"ftp://h/a-resume/b -ascii", "a-resume/b", "", false, true, false},
        {"h:/x/local:/etc/passwd", "/x/local:/etc/passwd", "", false, false, false},
        {"h:/d/file-ascii", "/d/file-ascii", "", false, false, false},
        {"ftp://h/a%20-ascii", "a -ascii", "", false, false, false},
        // Quoted, as the program joins an argument with blanks.
        {"\"local:/tmp/my file\" \"ftp://h/in/my file\"", "in/my file", "/tmp/my file", true, false, false},
        {"\"ftp://h/a local:/x\"", "a local:/x", "", false, false, false},
        {"\"ftp://h/a b\" -resume", "a b", "", false, false, true},
    };
    for (const WholeCase &c : cases) {
        SCOPED_TRACE(c.line);
        const CommandLineRequest r = ParseCommandLineRequest(c.line);
        ASSERT_TRUE(r.valid) << r.error;
        // Every row uses the host "h", so the table has no column for it.
        EXPECT_EQ(r.hostPart, "h");
        EXPECT_EQ(r.remotePath, c.path);
        EXPECT_EQ(r.localName, c.local);
        EXPECT_EQ(r.sending, c.sending);
        EXPECT_EQ(r.ascii, c.ascii);
        EXPECT_EQ(r.resume, c.resume);
    }
}

// A link to open takes a URL and nothing else; all of it is the remote part.
TEST(LinkRequests, TakeOneUrlWhole)
{
    // The blanks do not split this text: what would be a local name and an option on a command
    // line is all part of the path here, leaving localName empty and ascii unset.
    const CommandLineRequest r = ParseLinkRequest("ftp://h.example:2121/pub/x local:/tmp/y -ascii");
    ASSERT_TRUE(r.valid) << r.error;
    EXPECT_TRUE(r.url);
    EXPECT_EQ(r.hostPart, "h.example");
    EXPECT_EQ(r.port, 2121u);
    EXPECT_EQ(r.remotePath, "pub/x local:/tmp/y -ascii");
    EXPECT_EQ(r.localName, "");
    EXPECT_FALSE(r.ascii);
    EXPECT_EQ(ParseLinkRequest("ftpes://h/a").tls, TlsMode::ExplicitRequired);
    for (const char *bad : {"h:/pub/x", "local:/tmp/x", "-ascii", "", "file://h/x"}) {
        const CommandLineRequest refused = ParseLinkRequest(bad);
        EXPECT_FALSE(refused.valid) << bad;
        // The error quotes the link syntax, not the command line's, since options and "local:" do
        // not apply here.
        EXPECT_NE(refused.error.find(kLinkSyntax), std::string::npos) << bad;
    }
}
