#pragma once
// Whether this machine can bind ::1 at all: a container may have no IPv6,
// and the tests that need it skip there.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool HaveIpv6Loopback()
{
    const int s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    ::close(s);
    return ok;
}
