#include "platform/sockets.h"

#include "platform/socket_wait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct ThreadSocketState {
    int lastError = 0;
    bool waiting = false;         // a call of this thread is inside WaitReady
    bool cancelRequested = false; // set by CancelBlockingCall while waiting
    std::function<bool()> hook;
};

thread_local ThreadSocketState threadState;

} // namespace

int socketdetail::Fail(int error)
{
    threadState.lastError = error;
    return -1;
}

namespace {

using socketdetail::Fail;

int FailFromErrno() { return Fail(SocketErrorFromErrno(errno)); }

sockaddr_in ToSockaddr(const Ipv4Address &a)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(a.port);
    sa.sin_addr.s_addr = htonl(a.address);
    return sa;
}

} // namespace

// Waits until the socket is ready for `events`, running the thread's hook
// between slices. A second wait started from inside the hook is refused, as a
// nested blocking call always was: the outer call still owns the thread.
bool socketdetail::WaitReady(int socket, short events)
{
    if (threadState.waiting) {
        Fail(kSockErrInProgress);
        return false;
    }
    threadState.waiting = true;
    threadState.cancelRequested = false;
    bool ready = false;
    for (;;) {
        pollfd p{socket, events, 0};
        const int r = ::poll(&p, 1, kWaitSliceMs);
        if (r > 0) {
            if (p.revents & POLLNVAL)
                Fail(kSockErrNotSocket);
            else
                ready = true; // errors and hang-ups are reported by the call itself
            break;
        }
        if (r < 0 && errno != EINTR) {
            FailFromErrno();
            break;
        }
        if (threadState.hook)
            threadState.hook();
        // Checked before the next poll: the hook may have closed the socket.
        if (threadState.cancelRequested) {
            Fail(kSockErrCancelled);
            break;
        }
    }
    threadState.waiting = false;
    threadState.cancelRequested = false;
    return ready;
}

namespace {

using socketdetail::WaitReady;

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

long SendWith(int socket, const char *bytes, size_t length, int flags)
{
    for (;;) {
        const ssize_t n = ::send(socket, bytes, length, flags | MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (!WouldBlock(errno))
            return FailFromErrno();
        if (!WaitReady(socket, POLLOUT))
            return -1;
    }
}

} // namespace

int SocketLastError() { return threadState.lastError; }

int SocketErrorFromErrno(int err)
{
    switch (err) {
    case EINTR: return 10004;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return kSockErrInvalid;
    case EMFILE: case ENFILE: return kSockErrNoDescriptors;
    case EAGAIN: return kSockErrWouldBlock;
    case EINPROGRESS: return kSockErrInProgress;
    case EALREADY: return 10037;
    case EBADF: case ENOTSOCK: return kSockErrNotSocket;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return kSockErrAddressInUse;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return kSockErrConnectionReset;
    case ENOBUFS: case ENOMEM: return kSockErrNoBuffers;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return kSockErrTimedOut;
    case ECONNREFUSED: return kSockErrRefused;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return kSockErrHostUnreachable;
    default: return 10000 + err; // shown as "error %u"; the number still tells errno apart
    }
}

int SocketErrorFromLookup(int lookupResult, int err)
{
    switch (lookupResult) {
    case EAI_NONAME: return kSockErrHostNotFound;
    case EAI_AGAIN: return kSockErrTryAgain;
    case EAI_FAIL: return kSockErrNoRecovery;
#ifdef EAI_NODATA
    case EAI_NODATA: return kSockErrNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return kSockErrNoData;
#endif
    case EAI_MEMORY: return kSockErrNoBuffers;
    case EAI_SYSTEM: return SocketErrorFromErrno(err);
    default: return kSockErrNoRecovery;
    }
}

uint32_t ParseDottedAddress(const std::string &text)
{
    in_addr a{};
    if (::inet_aton(text.c_str(), &a) == 0)
        return kAddressNone;
    return ntohl(a.s_addr);
}

std::string DottedAddress(uint32_t address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool LookupHostAddress(const std::string &name, uint32_t &address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    errno = 0;
    const int r = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (r != 0 || !found) {
        Fail(r != 0 ? SocketErrorFromLookup(r, errno) : kSockErrNoData);
        return false;
    }
    address = ntohl(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

bool LookupProtocolNumber(const std::string &name, int &number)
{
    protoent entry{};
    protoent *result = nullptr;
    char scratch[1024];
    if (::getprotobyname_r(name.c_str(), &entry, scratch, sizeof scratch, &result) != 0 || !result)
        return false;
    number = result->p_proto;
    return true;
}

int SocketOpen(bool stream, int protocol)
{
    const int type = (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int s = ::socket(AF_INET, type, protocol);
    if (s < 0)
        return FailFromErrno();
    return s;
}

int SocketConnect(int socket, const Ipv4Address &peer)
{
    const sockaddr_in sa = ToSockaddr(peer);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return FailFromErrno();
    if (!WaitReady(socket, POLLOUT))
        return -1;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return FailFromErrno();
    if (err != 0)
        return Fail(SocketErrorFromErrno(err));
    return 0;
}

long SocketSend(int socket, const char *bytes, size_t length)
{
    if (long sent = 0; socketdetail::TlsSend(socket, bytes, length, sent))
        return sent;
    return SendWith(socket, bytes, length, 0);
}

long SocketSendUrgent(int socket, const char *bytes, size_t length)
{
    // Urgent data cannot go inside a TLS stream: it goes in line, as RFC 4217 has it.
    if (long sent = 0; socketdetail::TlsSend(socket, bytes, length, sent))
        return sent;
    return SendWith(socket, bytes, length, MSG_OOB);
}

long SocketReceive(int socket, char *buffer, size_t length)
{
    if (long got = 0; socketdetail::TlsReceive(socket, buffer, length, got))
        return got;
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, length, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (!WouldBlock(errno))
            return FailFromErrno();
        if (!WaitReady(socket, POLLIN))
            return -1;
    }
}

bool SocketHasInput(int socket)
{
    if (bool has = false; socketdetail::TlsHasInput(socket, has))
        return has;
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

bool SocketClosedByPeer(int socket)
{
    if (bool closed = false; socketdetail::TlsClosedByPeer(socket, closed))
        return closed;
    pollfd p{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return true;
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

int SocketSetOobInline(int socket, bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, &value, sizeof value) != 0)
        return FailFromErrno();
    return 0;
}

int SocketBind(int socket, const Ipv4Address &local)
{
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0)
        return FailFromErrno();
    return 0;
}

int SocketListen(int socket, int backlog)
{
    if (::listen(socket, backlog) != 0)
        return FailFromErrno();
    return 0;
}

namespace {

Ipv4Address FromSockaddr(const sockaddr_in &sa)
{
    Ipv4Address a;
    a.family = kAddressFamilyIpv4;
    a.port = ntohs(sa.sin_port);
    a.address = ntohl(sa.sin_addr.s_addr);
    return a;
}

} // namespace

int SocketAccept(int socket, Ipv4Address &peer)
{
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const int s = ::accept4(socket, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s >= 0) {
            peer = FromSockaddr(sa);
            return s;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (!WouldBlock(errno))
            return FailFromErrno();
        if (!WaitReady(socket, POLLIN))
            return kNoSocket;
    }
}

int SocketLocalAddress(int socket, Ipv4Address &local)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return FailFromErrno();
    local = FromSockaddr(sa);
    return 0;
}

int SocketPeerAddress(int socket, Ipv4Address &peer)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return FailFromErrno();
    peer = FromSockaddr(sa);
    return 0;
}

int SocketSetCork(int socket, bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &value, sizeof value) != 0)
        return FailFromErrno();
    return 0;
}

int SocketShutdownReceive(int socket)
{
    if (::shutdown(socket, SHUT_RD) != 0)
        return FailFromErrno();
    return 0;
}

int SocketShutdownSend(int socket)
{
    if (int result = 0; socketdetail::TlsShutdownSend(socket, result))
        return result;
    if (::shutdown(socket, SHUT_WR) != 0)
        return FailFromErrno();
    return 0;
}

int SocketClose(int socket)
{
    socketdetail::TlsRelease(socket);
    ::shutdown(socket, SHUT_RDWR); // fails harmlessly on a socket never connected
    if (::close(socket) != 0)
        return FailFromErrno();
    return 0;
}

void SetThreadBlockingHook(std::function<bool()> hook) { threadState.hook = std::move(hook); }

bool IsBlockingCallInProgress() { return threadState.waiting; }

bool CancelBlockingCall()
{
    if (!threadState.waiting) {
        Fail(kSockErrInvalid);
        return false;
    }
    threadState.cancelRequested = true;
    return true;
}

const char *SocketLayerDescription()
{
    return "POSIX sockets, IPv4, cancellable waits";
}
