// Addresses of both families: numeric forms, the look-up, and connecting to
// the first address of a list that answers.
#include "tests/support/test_session.h"
#include "engine/control.h"
#include "tests/engine/ipv6/ipv6_loopback.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A listening socket on a loopback address of the family, or one bound and
// closed again (a port that refuses), with its address and port.
struct LoopbackPort {
    int fd = -1;
    NetAddress address;

    LoopbackPort(bool ipv6, bool listening)
    {
        const std::string text = ipv6 ? "::1" : "127.0.0.1";
        EXPECT_TRUE(ParseNumericAddress(text, address));
        fd = SocketOpen(address.family, true, 0);
        EXPECT_NE(fd, kNoSocket);
        EXPECT_EQ(SocketBind(fd, address), 0);
        EXPECT_EQ(SocketLocalAddress(fd, address), 0);
        if (listening) {
            EXPECT_EQ(SocketListen(fd, 4), 0);
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    ~LoopbackPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TEST(NetAddress, NumericFormsAndTheirTexts)
{
    struct Case {
        const char *text;
        bool valid;
        uint16_t family;
        const char *plain;
        const char *bracketed;
    } cases[] = {
        {"127.0.0.1", true, kAddressFamilyIpv4, "127.0.0.1", "127.0.0.1"},
        {"10.1", true, kAddressFamilyIpv4, "10.0.0.1", "10.0.0.1"}, // the inet_aton forms stay
        {"::1", true, kAddressFamilyIpv6, "::1", "[::1]"},
        {"[::1]", true, kAddressFamilyIpv6, "::1", "[::1]"},
        {"[2001:DB8::0:1]", true, kAddressFamilyIpv6, "2001:db8::1", "[2001:db8::1]"},
        {"::ffff:127.0.0.1", true, kAddressFamilyIpv6, "::ffff:127.0.0.1", "[::ffff:127.0.0.1]"},
        {"[127.0.0.1]", false, 0, "", ""}, // brackets are for IPv6 only
        {"[::1", false, 0, "", ""},
        {"::1]", false, 0, "", ""},
        {"[]", false, 0, "", ""},
        {"", false, 0, "", ""},
        {"localhost", false, 0, "", ""}, // a name is never looked up here
        {"1.2.3.4.5", false, 0, "", ""},
        {"::1::2", false, 0, "", ""},
        {"[::1]:21", false, 0, "", ""},
    };
    for (const Case &c : cases) {
        NetAddress a;
        EXPECT_EQ(ParseNumericAddress(c.text, a), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(a.family, c.family) << c.text;
        EXPECT_EQ(a.port, 0) << c.text;
        EXPECT_EQ(a.Text(), c.plain) << c.text;
        EXPECT_EQ(a.BracketedText(), c.bracketed) << c.text;
    }
    EXPECT_EQ(NetAddress{}.Text(), "");
}

TEST(NetAddress, SameHostComparesFamilyAndAddressOnly)
{
    NetAddress a, b, c, mapped;
    ASSERT_TRUE(ParseNumericAddress("127.0.0.1", a));
    ASSERT_TRUE(ParseNumericAddress("127.0.0.1", b));
    ASSERT_TRUE(ParseNumericAddress("127.0.0.2", c));
    ASSERT_TRUE(ParseNumericAddress("::ffff:127.0.0.1", mapped));
    b.port = 2121;
    EXPECT_TRUE(a.SameHost(b));
    EXPECT_FALSE(a.SameHost(c));
    EXPECT_FALSE(a.SameHost(mapped));
    // Bytes past the first four do not belong to an IPv4 address.
    b.bytes[10] = 0xFF;
    EXPECT_TRUE(a.SameHost(b));
}

TEST(LookupHostAddresses, LiteralsOfBothFamiliesNeedNoResolver)
{
    for (const char *literal : {"::1", "[::1]", "127.0.0.1"}) {
        std::vector<NetAddress> found;
        ASSERT_TRUE(LookupHostAddresses(literal, found)) << literal;
        ASSERT_EQ(found.size(), 1u) << literal;
        EXPECT_EQ(found[0].BracketedText(), std::string(literal).find(':') != std::string::npos ? "[::1]" : literal);
    }
    std::vector<NetAddress> none;
    EXPECT_FALSE(LookupHostAddresses("no-such-host.invalid", none));
    EXPECT_NE(SocketLastError(), 0);
}

// The first addresses refuse; the one that answers is reached, each failure
// reported in order.
TEST(SocketConnectFirst, TriesEachAddressInOrder)
{
    const bool ipv6 = HaveIpv6Loopback();
    LoopbackPort closedFirst(ipv6, false); // ::1 when there is one, as a host's AAAA comes first
    LoopbackPort closedSecond(false, false);
    LoopbackPort open(false, true);
    const std::vector<NetAddress> addresses = {closedFirst.address, closedSecond.address, open.address};

    std::vector<std::string> started, failed;
    ConnectAttemptHooks hooks;
    hooks.starting = [&](const NetAddress &a) { started.push_back(a.BracketedText()); };
    hooks.failed = [&](const NetAddress &a, int error) {
        failed.push_back(a.BracketedText());
        EXPECT_EQ(error, kSockErrRefused) << a.Text();
    };
    size_t index = 99;
    const int s = SocketConnectFirst(addresses, true, 0, index, hooks);
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(index, 2u);
    NetAddress peer;
    ASSERT_EQ(SocketPeerAddress(s, peer), 0);
    EXPECT_TRUE(peer.SameHost(open.address));
    EXPECT_EQ(peer.port, open.address.port);
    SocketClose(s);
    const std::string first = ipv6 ? "[::1]" : "127.0.0.1";
    EXPECT_EQ(started, (std::vector<std::string>{first, "127.0.0.1", "127.0.0.1"}));
    EXPECT_EQ(failed, (std::vector<std::string>{first, "127.0.0.1"}));
}

TEST(SocketConnectFirst, NoneAnsweringGivesTheLastError)
{
    LoopbackPort closed(false, false);
    size_t index = 99;
    EXPECT_EQ(SocketConnectFirst({closed.address, closed.address}, true, 0, index), kNoSocket);
    EXPECT_EQ(SocketLastError(), kSockErrRefused);
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(SocketConnectFirst({}, true, 0, index), kNoSocket);
}

// An IPv6 literal reaches a server on ::1, with or without brackets; the
// session keeps the address it reached.
TEST(ConnectToHost, Ipv6LiteralsWithOrWithoutBrackets)
{
    if (!HaveIpv6Loopback())
        GTEST_SKIP() << "no ::1 on this machine";
    LoopbackPort server(true, true);
    for (const char *host : {"::1", "[::1]"}) {
        const int s = ConnectToHost(testSession, host, server.address.port, "tcp");
        ASSERT_NE(s, kNoSocket) << host;
        EXPECT_TRUE(testSession.serverAddress.IsIpv6()) << host;
        EXPECT_EQ(testSession.serverAddress.Text(), "::1");
        EXPECT_EQ(testSession.serverAddress.port, server.address.port);
        NetAddress local;
        ASSERT_EQ(SocketLocalAddress(s, local), 0);
        EXPECT_TRUE(local.IsIpv6());
        SocketClose(s);
    }
}

} // namespace
