// ftpclient run as a script would run it: a separate process, no display,
// one transfer named on its command line, the outcome in its exit status.
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 when the pipe cannot be made, and is set to -1 when a signal ended the client.
    int status = -1;
    std::string output; // standard output and error
};

// Forks and runs the client in dir with both output streams on one pipe, reads that pipe to its
// end, then collects the exit status.
Outcome RunClient(const fs::path &dir, const std::vector<std::string> &args)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // Points the per-user settings folder into the test directory, so the settings of whoever
        // runs the tests stay out of it.
        setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const std::string exe = (BinaryDir() / "ftpclient").string();
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // The alarm survives execv, and its signal ends the client by default, which shows up as
        // status -1.
        alarm(60); // a hang fails the test instead of the suite
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit keeps the child from running the test program's
        // exit handlers or flushing its copied buffers.
        _exit(127);
    }
    // While the parent holds this write end open, the read loop below would never see end of file.
    close(pipeFd[1]);
    Outcome out;
    char buffer[4096];
    ssize_t n;
    // Drained before waitpid: a client that filled the pipe would block on writing and never exit.
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0)
        out.output.append(buffer, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class FtpclientProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(serverRoot_.path() / "pub");
        // Mixes CRLF, a bare LF and a stray CR, with no newline at the end, so a line ending
        // translation would change the bytes.
        WriteFileBytes(serverRoot_.path() / "pub" / "readme.txt", "line\r\nline\n\rend");
        server_ = std::make_unique<PyFtpServer>(serverRoot_.path(), "user", "secret");
        ASSERT_NE(server_->Port(), 0);
        WriteIni(server_->Port());
    }

    void WriteIni(int port)
    {
        std::ofstream ini(client_.path() / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n[srv]\nHOST=127.0.0.1\nPORT=" << port << "\n";
    }

    // Members are destroyed in reverse order, so the server goes before the directory it serves.
    TempDir serverRoot_, client_;
    std::unique_ptr<PyFtpServer> server_;
};

TEST_F(FtpclientProcess, ReceivesIntoTheCurrentDirectoryAndExitsZero)
{
    const Outcome out = RunClient(client_.path(), {"srv:/pub/readme.txt"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(client_.path() / "readme.txt"), "line\r\nline\n\rend");
    EXPECT_NE(out.output.find("receiving /pub/readme.txt from 127.0.0.1 as readme.txt"), std::string::npos)
        << out.output;
    EXPECT_EQ(out.output.find("me@example.invalid"), std::string::npos) << "the password was shown";
}

TEST_F(FtpclientProcess, SendsWithLocalFirstAndReceivesUnderALocalName)
{
    // The length is given because the leading zero byte would otherwise end the string at once:
    // three control or high bytes plus the five of " data" make 8.
    WriteFileBytes(client_.path() / "up.bin", std::string("\0\x01\xff data", 8));
    Outcome out = RunClient(client_.path(), {"local:up.bin", "srv:/pub/up.bin"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(serverRoot_.path() / "pub" / "up.bin"), std::string("\0\x01\xff data", 8));

    // The receive names a different local file, so the result cannot be mistaken for the remote
    // name.
    out = RunClient(client_.path(), {"srv:/pub/readme.txt", "local:copy.txt"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(client_.path() / "copy.txt"), "line\r\nline\n\rend");
}

TEST_F(FtpclientProcess, FailuresExitOneAndSayWhy)
{
    Outcome out = RunClient(client_.path(), {"srv:/pub/missing.txt"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("Transfer failed for /pub/missing.txt from 127.0.0.1"), std::string::npos)
        << out.output;

    // An argument without a colon names neither side of a transfer, so the syntax text is
    // expected.
    out = RunClient(client_.path(), {"no-colon-at-all"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("Syntax: NORVEX host:full_path"), std::string::npos) << out.output;

    // Nobody listens: the first try and three more, then the box text.
    server_->Stop();
    out = RunClient(client_.path(), {"srv:/pub/readme.txt"});
    EXPECT_EQ(out.status, 1) << out.output;
    size_t tries = 0;
    // Each search resumes one character past the last hit, so an occurrence is counted once.
    for (size_t at = out.output.find("Connection to 127.0.0.1 failed"); at != std::string::npos;
         at = out.output.find("Connection to 127.0.0.1 failed", at + 1))
        ++tries;
    EXPECT_EQ(tries, 4u) << out.output;
    EXPECT_NE(out.output.find("Link-UP failed to 127.0.0.1"), std::string::npos) << out.output;
    // A connection that never came up must not leave an empty local file behind.
    EXPECT_FALSE(fs::exists(client_.path() / "readme.txt"));
}

} // namespace
