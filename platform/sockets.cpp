/*
 * Gives callers blocking-style socket calls on top of non-blocking POSIX descriptors. A call tries
 * the system call first; when that would block, it waits in WaitReady, which polls in short
 * slices, runs the thread's hook and notices a cancel, and then the call tries again. Sending,
 * receiving, the input and closed checks, corking and ending the send side ask the TLS side first
 * and make the plain call when the socket has no TLS. Failures are turned into Winsock-style
 * numbers and kept per thread by Fail. Success does not clear that number, so it means something
 * only right after a failed call on the same thread.
 */
#include "platform/sockets.h"

#include "platform/socket_wait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One per thread, so nothing here needs a lock; it also means that one thread can neither see nor
// cancel another thread's wait.
struct ThreadSocketState {
    int lastError = 0;
    bool waiting = false;         // a call of this thread is inside WaitReady
    bool cancelRequested = false; // set by CancelBlockingCall while waiting
    // Run after each poll slice that ends without readiness; may be empty. Its bool result is not
    // looked at.
    std::function<bool()> hook;
};

thread_local ThreadSocketState threadState;

} // namespace

// The fixed -1 lets a caller record the error and return failure in one statement.
int socketdetail::Fail(int error)
{
    threadState.lastError = error;
    return -1;
}

namespace {

using socketdetail::Fail;

// Must come straight after the failing system call, since any call in between may change errno.
int FailFromErrno() { return Fail(SocketErrorFromErrno(errno)); }

// Stops the build if the family numbers in NetAddress and those of the system ever differ.
static_assert(kAddressFamilyIpv4 == AF_INET && kAddressFamilyIpv6 == AF_INET6);

// The system's form of an address, and its length for the calls that take one.
struct SockaddrOf {
    // Large and aligned enough for either family. Zeroed, so the fields ToSockaddr does not set,
    // such as the IPv6 flow information, go to the system as 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Points into this object, which therefore has to outlive the system call that uses it.
    const sockaddr *Get() const { return reinterpret_cast<const sockaddr *>(&storage); }
};

// The port is in host order in NetAddress and is swapped here; the address bytes are already in
// network order and are copied as they are.
SockaddrOf ToSockaddr(const NetAddress &a)
{
    SockaddrOf out;
    if (a.IsIpv6()) {
        auto *sa = reinterpret_cast<sockaddr_in6 *>(&out.storage);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(a.port);
        std::memcpy(&sa->sin6_addr, a.bytes.data(), 16);
        // Picks the interface for a link-local address; it stays in host order, unlike the port.
        sa->sin6_scope_id = a.scopeId;
        out.length = sizeof(sockaddr_in6);
    } else {
        // An empty address is the IPv4 one of any interface: what a bind of
        // address 0 always meant.
        auto *sa = reinterpret_cast<sockaddr_in *>(&out.storage);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(a.port);
        std::memcpy(&sa->sin_addr, a.bytes.data(), 4);
        out.length = sizeof(sockaddr_in);
    }
    return out;
}

// The reverse of ToSockaddr. A family other than IPv4 or IPv6 gives a default NetAddress, not an
// error.
NetAddress FromSockaddr(const sockaddr *sa)
{
    NetAddress a;
    if (sa->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        a.family = kAddressFamilyIpv6;
        a.port = ntohs(in6->sin6_port);
        std::memcpy(a.bytes.data(), &in6->sin6_addr, 16);
        a.scopeId = in6->sin6_scope_id;
    } else if (sa->sa_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(sa);
        a.family = kAddressFamilyIpv4;
        a.port = ntohs(in4->sin_port);
        std::memcpy(a.bytes.data(), &in4->sin_addr, 4);
    }
    return a;
}

// getaddrinfo over the text; false with the thread's error set on failure.
bool Resolve(const std::string &text, int flags, std::vector<NetAddress> &out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing every address once per type. The
    // addresses serve datagram sockets just as well.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *found = nullptr;
    // getaddrinfo sets errno only for some failures; clearing it keeps an older value out of the
    // translation.
    errno = 0;
    const int r = ::getaddrinfo(text.c_str(), nullptr, &hints, &found);
    if (r != 0) {
        Fail(SocketErrorFromLookup(r, errno));
        return false;
    }
    // Reached only after a successful lookup, so a failed one leaves the caller's list as it was.
    out.clear();
    for (const addrinfo *ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        const NetAddress a = FromSockaddr(ai->ai_addr);
        bool seen = false;
        // Keeps the first of equal addresses and so the resolver's order of preference. The scope
        // counts too: fe80::1 on interface 2 and on interface 3 are different peers.
        for (const NetAddress &b : out)
            seen = seen || (b.SameHost(a) && b.scopeId == a.scopeId);
        if (!seen)
            out.push_back(a);
    }
    ::freeaddrinfo(found);
    // The lookup can succeed and still yield only families that were skipped above. Callers rely
    // on true meaning at least one address.
    if (out.empty()) {
        Fail(kSockErrNoData);
        return false;
    }
    return true;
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
    // Drops any earlier request, so that only a cancel made during this wait can end it.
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
        // An interrupted poll is treated like a slice that ran out: the hook runs and the cancel
        // flag is checked before polling again.
        if (r < 0 && errno != EINTR) {
            FailFromErrno();
            break;
        }
        // A socket that is ready at the first poll returns without running the hook at all.
        if (threadState.hook)
            threadState.hook();
        // Checked before the next poll: the hook may have closed the socket.
        if (threadState.cancelRequested) {
            Fail(kSockErrCancelled);
            break;
        }
    }
    // Every way out of the loop passes here; if waiting stayed set, each later wait on this thread
    // would be refused as nested.
    threadState.waiting = false;
    threadState.cancelRequested = false;
    return ready;
}

namespace {

using socketdetail::WaitReady;

// POSIX allows the two values to differ, though on Linux they are the same.
bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Returns what the kernel took, which may be less than length; the rest is the caller's to send.
// MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would end
// the process.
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

// Some errno values share a number: EPIPE and ECONNRESET both read as a reset connection, so
// callers need only one test for a lost peer.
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
    // For example ENOENT, which is 2, becomes 10002.
    default: return 10000 + err; // shown as "error %u"; the number still tells errno apart
    }
}

// The err argument matters only for EAI_SYSTEM, where the resolver leaves the real cause in errno.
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

// An IPv6 scope is added as a number, so fe80::1 with scope 2 gives "fe80::1%2". An address
// without a family gives an empty string.
std::string NetAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIpv4()) {
        ::inet_ntop(AF_INET, bytes.data(), text, sizeof text);
        return text;
    }
    if (!IsIpv6())
        return {};
    ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    std::string out = text;
    if (scopeId != 0)
        out.append(1, '%').append(std::to_string(scopeId));
    return out;
}

// The brackets keep the colons of the address apart from a port written after it, as in
// "[::1]:21". A scope ends up inside them.
std::string NetAddress::BracketedText() const
{
    if (!IsIpv6())
        return Text();
    std::string out(1, '[');
    out.append(Text()).append(1, ']');
    return out;
}

// Compares neither port nor scope; a caller to whom the scope matters, such as Resolve, checks it
// as well.
bool NetAddress::SameHost(const NetAddress &other) const
{
    if (family != other.family)
        return false;
    const size_t length = IsIpv6() ? 16 : 4;
    return std::memcmp(bytes.data(), other.bytes.data(), length) == 0;
}

std::string HostWithoutBrackets(const std::string &host)
{
    // The size test also keeps front and back from being called on an empty string. "[]" becomes
    // empty, which ParseNumericAddress then refuses.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool ParseNumericAddress(const std::string &text, NetAddress &address)
{
    const std::string bare = HostWithoutBrackets(text);
    // Brackets belong to IPv6 literals only, and a name is no address.
    if (bare.empty() || (bare.size() != text.size() && bare.find(':') == std::string::npos))
        return false;
    std::vector<NetAddress> found;
    // Text that is no literal is an ordinary answer here, so the error Resolve records is undone
    // and the thread keeps its earlier one.
    const int saved = threadState.lastError;
    // AI_NUMERICHOST keeps the resolver from any name lookup, so this does not wait on the
    // network.
    if (!Resolve(bare, AI_NUMERICHOST, found)) {
        threadState.lastError = saved;
        return false;
    }
    address = found.front();
    return true;
}

bool LookupHostAddresses(const std::string &name, std::vector<NetAddress> &addresses)
{
    // A literal needs no resolver, and must not be refused for want of a
    // configured address of its family (AI_ADDRCONFIG would refuse "::1" on a
    // machine whose only IPv6 address is the loopback one).
    NetAddress literal;
    if (ParseNumericAddress(name, literal)) {
        addresses.assign(1, literal);
        return true;
    }
    return Resolve(HostWithoutBrackets(name), AI_ADDRCONFIG, addresses);
}

bool LookupProtocolNumber(const std::string &name, int &number)
{
    protoent entry{};
    protoent *result = nullptr;
    char scratch[1024];
    // An unknown name returns 0 with a null result, so both are tested. The thread's error is not
    // set on failure.
    if (::getprotobyname_r(name.c_str(), &entry, scratch, sizeof scratch, &result) != 0 || !result)
        return false;
    number = result->p_proto;
    return true;
}

int SocketOpen(uint16_t family, bool stream, int protocol)
{
    // The wait loops depend on the non-blocking flag: a blocking descriptor would sit inside the
    // system call, where neither hook nor cancel is reached. Close-on-exec is set at creation,
    // leaving no moment when a program started by another thread could inherit the socket.
    const int type = (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    // Any family but IPv6 opens an IPv4 socket, matching how ToSockaddr treats an empty address.
    const int s = ::socket(family == kAddressFamilyIpv6 ? AF_INET6 : AF_INET, type, protocol);
    if (s < 0)
        return FailFromErrno();
    return s;
}

int SocketConnect(int socket, const NetAddress &peer)
{
    const SockaddrOf sa = ToSockaddr(peer);
    if (::connect(socket, sa.Get(), sa.length) == 0)
        return 0;
    // After EINTR the connection attempt goes on in the background, so it is waited for like one
    // in progress and not started again.
    if (errno != EINPROGRESS && errno != EINTR)
        return FailFromErrno();
    if (!WaitReady(socket, POLLOUT))
        return -1;
    // Writable only means that the attempt has ended. SO_ERROR tells how, as an errno value.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return FailFromErrno();
    if (err != 0)
        return Fail(SocketErrorFromErrno(err));
    return 0;
}

// Tries the addresses in order, each on a fresh socket, and returns the first that connects, with
// its position in index. When none does, index is left alone.
int SocketConnectFirst(const std::vector<NetAddress> &addresses, bool stream, int protocol, size_t &index,
                       const ConnectAttemptHooks &hooks)
{
    if (addresses.empty())
        return Fail(kSockErrNoData);
    for (size_t i = 0; i < addresses.size(); ++i) {
        const NetAddress &a = addresses[i];
        if (hooks.starting)
            hooks.starting(a);
        const int s = SocketOpen(a.family, stream, protocol);
        if (s != kNoSocket && SocketConnect(s, a) == 0) {
            index = i;
            return s;
        }
        // Taken before the close and the hook, so both the hook and the test for a cancel see this
        // attempt's own error.
        const int error = SocketLastError();
        if (s != kNoSocket)
            ::close(s);
        threadState.lastError = error;
        if (hooks.failed)
            hooks.failed(a, error);
        // A cancel is meant for the whole call; any other error only rules out this one address.
        if (error == kSockErrCancelled)
            break;
    }
    return kNoSocket;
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

// On a stream, 0 means the peer has finished sending; -1 is a failure or a cancelled wait.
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
    // The zero timeout makes this a pure check, without hook or cancel. A hang-up or error counts
    // as input because a receive would then return at once.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

bool SocketClosedByPeer(int socket)
{
    if (bool closed = false; socketdetail::TlsClosedByPeer(socket, closed))
        return closed;
    pollfd p{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    // POLLRDHUP appears as soon as the peer stops sending, even while received bytes are still
    // unread, so true does not mean that the buffer is empty.
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return true;
    char byte;
    // Peeking leaves a waiting byte for the next receive; a result of 0 is the end of the stream.
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

int SocketSetOobInline(int socket, bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, &value, sizeof value) != 0)
        return FailFromErrno();
    return 0;
}

int SocketBind(int socket, const NetAddress &local)
{
    const SockaddrOf sa = ToSockaddr(local);
    if (::bind(socket, sa.Get(), sa.length) != 0)
        return FailFromErrno();
    return 0;
}

int SocketListen(int socket, int backlog)
{
    if (::listen(socket, backlog) != 0)
        return FailFromErrno();
    return 0;
}

int SocketAccept(int socket, NetAddress &peer)
{
    for (;;) {
        sockaddr_storage sa{};
        // accept4 overwrites the length, so it is set anew on each round.
        socklen_t len = sizeof sa;
        // On Linux an accepted socket does not inherit these flags from the listening one, so they
        // are asked for again.
        const int s = ::accept4(socket, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s >= 0) {
            peer = FromSockaddr(reinterpret_cast<const sockaddr *>(&sa));
            return s;
        }
        // ECONNABORTED means that a client gave up while still queued; the listener is fine and
        // the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (!WouldBlock(errno))
            return FailFromErrno();
        if (!WaitReady(socket, POLLIN))
            return kNoSocket;
    }
}

// After a bind to port 0 this tells which port the system chose.
int SocketLocalAddress(int socket, NetAddress &local)
{
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return FailFromErrno();
    local = FromSockaddr(reinterpret_cast<const sockaddr *>(&sa));
    return 0;
}

int SocketPeerAddress(int socket, NetAddress &peer)
{
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return FailFromErrno();
    peer = FromSockaddr(reinterpret_cast<const sockaddr *>(&sa));
    return 0;
}

int SocketSetCork(int socket, bool on)
{
    // TLS gathering is switched first: turning it off hands the gathered bytes to the socket while
    // it is still corked, and uncorking below then lets them out. If that fails, the cork is left
    // as it is.
    if (int result = 0; socketdetail::TlsSetGathering(socket, on, result) && result != 0)
        return result;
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

namespace {

// Reads the mark back from the socket itself, so SocketResetOnClose needs no record of its own. A
// failed query counts as not marked.
bool MarkedForReset(int socket)
{
    linger l{};
    socklen_t size = sizeof l;
    return ::getsockopt(socket, SOL_SOCKET, SO_LINGER, &l, &size) == 0 && l.l_onoff && l.l_linger == 0;
}

} // namespace

// The order matters: the mark is read and TLS let go while the descriptor is still open, since a
// close-notify has to travel over it. For a marked socket only the receiving side is shut down, so
// no normal end of stream goes out before the close resets the connection.
int SocketClose(int socket)
{
    const bool reset = MarkedForReset(socket);
    socketdetail::TlsRelease(socket, !reset);
    // A shut-down sending side would end the stream as if it were complete.
    ::shutdown(socket, reset ? SHUT_RD : SHUT_RDWR); // fails harmlessly on a socket never connected
    if (::close(socket) != 0)
        return FailFromErrno();
    return 0;
}

// Sends nothing by itself. Lingering switched on with a time of 0 makes the later close drop
// unsent data and send a reset, so the peer cannot take a broken-off transfer for a complete one.
int SocketResetOnClose(int socket)
{
    const linger l{1, 0};
    if (::setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
        return FailFromErrno();
    return 0;
}

void SetThreadBlockingHook(std::function<bool()> hook) { threadState.hook = std::move(hook); }

bool IsBlockingCallInProgress() { return threadState.waiting; }

// Works only from code running inside this thread's wait, in practice its hook. The wait ends once
// the hook returns, and the interrupted call then fails with kSockErrCancelled.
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
    return "POSIX sockets, IPv4 and IPv6, cancellable waits";
}
