// The second real server must come up on a fresh machine before any engine
// test can lean on it; this checks the fixture alone, with a bare socket.
#include "tests/support/test_paths.h"
#include "tests/support/vsftpd_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class Dialog {
public:
    explicit Dialog(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Dialog() { close(fd_); }
    bool connected() const { return connected_; }

    // The next reply's code (last line of a multi-line reply), or 0 after 5 s of silence.
    int Reply()
    {
        for (;;) {
            const size_t eol = buffer_.find("\r\n");
            if (eol != std::string::npos) {
                const std::string line = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 2);
                if (line.size() >= 4 && isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ')
                    return std::stoi(line.substr(0, 3));
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            char chunk[512];
            if (poll(&p, 1, 5000) <= 0)
                return 0;
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return 0;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    int Command(const std::string &line)
    {
        const std::string out = line + "\r\n";
        if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            return 0;
        return Reply();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

} // namespace

TEST(VsftpdFixture, ServesAnonymousAndTheTestUser)
{
    testsupport::TempDir anon, user;
    testsupport::VsftpdServer server;
    const std::string why = server.Start(anon.path(), user.path());
    ASSERT_EQ(why, "");

    Dialog a(server.port());
    ASSERT_TRUE(a.connected());
    EXPECT_EQ(a.Reply(), 220);
    EXPECT_EQ(a.Command("USER anonymous"), 230); // no password asked
    EXPECT_EQ(a.Command("QUIT"), 221);

    Dialog u(server.port());
    EXPECT_EQ(u.Reply(), 220);
    EXPECT_EQ(u.Command(std::string("USER ") + testsupport::VsftpdServer::kUser), 331);
    EXPECT_EQ(u.Command("PASS wrong"), 530);
    Dialog v(server.port());
    EXPECT_EQ(v.Reply(), 220);
    EXPECT_EQ(v.Command(std::string("USER ") + testsupport::VsftpdServer::kUser), 331);
    EXPECT_EQ(v.Command(std::string("PASS ") + testsupport::VsftpdServer::kPassword), 230);
    EXPECT_EQ(v.Command("MKD made-by-test"), 257);
    EXPECT_TRUE(std::filesystem::is_directory(user.path() / "made-by-test"));
}
