#include "platform/tls.h"

#include "platform/socket_wait.h"
#include "platform/sockets.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

struct SslFree {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};
struct SessionFree {
    void operator()(SSL_SESSION *session) const { SSL_SESSION_free(session); }
};
struct CtxFree {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using SessionPtr = std::unique_ptr<SSL_SESSION, SessionFree>;

// How long the end of a send waits for the server's first session ticket.
constexpr int kTicketWaitMs = 1000;

// The resumable sessions of a control connection, shared with the data
// connections that resume them: with TLS 1.3 the server's tickets arrive
// after the handshake, on whichever connection, and a server may take each
// only once. The newest goes first; the last one is kept for another try
// rather than none at all (servers with stateless tickets take it again).
class SessionSlot {
public:
    void Store(SSL_SESSION *session)
    {
        std::lock_guard<std::mutex> hold(lock_);
        sessions_.emplace_back(session);
        if (sessions_.size() > kKept)
            sessions_.erase(sessions_.begin());
    }
    // A new reference, or null.
    SSL_SESSION *Take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (sessions_.empty())
            return nullptr;
        SSL_SESSION *newest = sessions_.back().get();
        SSL_SESSION_up_ref(newest);
        if (sessions_.size() > 1 && SSL_SESSION_get_protocol_version(newest) >= TLS1_3_VERSION)
            sessions_.pop_back();
        return newest;
    }

private:
    static constexpr size_t kKept = 8;
    std::mutex lock_;
    std::vector<SessionPtr> sessions_;
};

// One TLS connection on a socket. Its calls are serialised by a flag held
// only while OpenSSL runs, never during a wait, so that a close from another
// thread (Cancel) can still say goodbye properly when nobody is inside.
struct Connection {
    std::unique_ptr<SSL, SslFree> ssl;
    std::shared_ptr<SessionSlot> slot;
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    bool failed = false;   // a fatal error: no close-notify may follow
    bool notified = false; // our close-notify went out
    int sessionsSeen = 0;  // sessions the server handed out on this connection
    // While the socket is corked, small sends are gathered into one record:
    // a record per 512-byte block would cost the server a decryption and a
    // read per block. Owned by the thread that sends.
    bool gathering = false;
    std::vector<char> gathered;

    void Enter()
    {
        while (busy.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    bool TryEnter() { return !busy.test_and_set(std::memory_order_acquire); }
    void Leave() { busy.clear(std::memory_order_release); }
};

class Inside {
public:
    explicit Inside(Connection &c) : c_(c) { c_.Enter(); }
    ~Inside() { c_.Leave(); }
    Inside(const Inside &) = delete;
    Inside &operator=(const Inside &) = delete;

private:
    Connection &c_;
};

using ConnectionRef = std::shared_ptr<Connection>;

// TLS by socket number, read without a lock on every call. Sized once, from
// the process's descriptor limit.
class ConnectionTable {
public:
    ConnectionTable()
    {
        rlimit limit{};
        size_t size = 4096;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            size = static_cast<size_t>(limit.rlim_cur);
        size = std::min<size_t>(std::max<size_t>(size, 1024), 65536);
        slots_ = std::vector<std::atomic<std::shared_ptr<Connection>>>(size);
    }
    ConnectionRef Get(int socket) const
    {
        if (socket < 0 || static_cast<size_t>(socket) >= slots_.size() || !any_.load(std::memory_order_acquire))
            return nullptr;
        return slots_[static_cast<size_t>(socket)].load(std::memory_order_acquire);
    }
    bool Put(int socket, ConnectionRef c)
    {
        if (socket < 0 || static_cast<size_t>(socket) >= slots_.size())
            return false;
        any_.store(true, std::memory_order_release);
        slots_[static_cast<size_t>(socket)].store(std::move(c), std::memory_order_release);
        return true;
    }
    ConnectionRef Remove(int socket)
    {
        if (socket < 0 || static_cast<size_t>(socket) >= slots_.size() || !any_.load(std::memory_order_acquire))
            return nullptr;
        return slots_[static_cast<size_t>(socket)].exchange(nullptr, std::memory_order_acq_rel);
    }

private:
    std::vector<std::atomic<std::shared_ptr<Connection>>> slots_;
    // Until the first TLS connection, plain sockets pay one load per call.
    std::atomic<bool> any_{false};
};

ConnectionTable &Table()
{
    static ConnectionTable table;
    return table;
}

std::atomic<TlsVersions> allowedVersions{TlsVersions::Any};

int ConnectionIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Every session the server hands out (TLS 1.2 at the handshake, TLS 1.3 in
// tickets afterwards) becomes the one the next data connection resumes.
int KeepNewSession(SSL *ssl, SSL_SESSION *session)
{
    auto *c = static_cast<Connection *>(SSL_get_ex_data(ssl, ConnectionIndex()));
    if (!c)
        return 0;
    c->slot->Store(session);
    ++c->sessionsSeen; // inside an OpenSSL call, so under the connection's flag
    return 1; // the reference is ours now
}

// The context, remade when the trust file named in the environment changes.
struct Context {
    std::mutex lock;
    std::string trustFile;
    bool made = false;
    std::shared_ptr<SSL_CTX> ctx;
};

std::string OpenSslErrorText()
{
    const unsigned long e = ERR_peek_last_error();
    if (e == 0)
        return {};
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    // "error:0A00010B:SSL routines::wrong version number": the reason is what a user reads.
    const char *reason = ERR_reason_error_string(e);
    return reason ? reason : text;
}

std::shared_ptr<SSL_CTX> ClientContext(std::string &error)
{
    static Context context;
    const char *variable = std::getenv(kTrustFileVariable);
    const std::string trustFile = variable ? variable : "";
    std::lock_guard<std::mutex> hold(context.lock);
    if (context.made && context.trustFile == trustFile)
        return context.ctx;
    // OpenSSL writes to the socket with write(), not send(MSG_NOSIGNAL): a
    // peer that is gone would end the program with SIGPIPE. The write's
    // EPIPE is reported instead, unless the program handles the signal itself.
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), CtxFree{});
    if (!ctx) {
        error = "cannot set up TLS: " + OpenSslErrorText();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // A peer that just drops the connection must not look like one that ended the stream.
    SSL_CTX_clear_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx.get(), KeepNewSession);
    const bool loaded = trustFile.empty() ? SSL_CTX_set_default_verify_paths(ctx.get()) == 1
                                          : SSL_CTX_load_verify_locations(ctx.get(), trustFile.c_str(), nullptr) == 1;
    if (!loaded) {
        // Nothing verifies then, and every certificate is the user's to judge.
        ERR_clear_error();
    }
    context.ctx = ctx;
    context.trustFile = trustFile;
    context.made = true;
    return ctx;
}

std::string NameLine(const X509_NAME *name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string TimeText(const ASN1_TIME *time)
{
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

void Describe(SSL *ssl, TlsResult &result)
{
    std::unique_ptr<X509, X509Free> peer(SSL_get1_peer_certificate(ssl));
    result.protocol = SSL_get_version(ssl);
    if (result.protocol.rfind("TLSv", 0) == 0)
        result.protocol = "TLS " + result.protocol.substr(4);
    if (const char *cipher = SSL_get_cipher_name(ssl))
        result.cipher = cipher;
    result.resumed = SSL_session_reused(ssl) == 1;
    if (!peer) {
        result.certificate.problem = "the server showed no certificate";
        return;
    }
    CertificateInfo &info = result.certificate;
    result.certificateShown = true;
    info.subject = NameLine(X509_get_subject_name(peer.get()));
    info.issuer = NameLine(X509_get_issuer_name(peer.get()));
    info.notBefore = TimeText(X509_get0_notBefore(peer.get()));
    info.notAfter = TimeText(X509_get0_notAfter(peer.get()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(peer.get(), EVP_sha256(), digest, &length) == 1) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            info.sha256 += kHex[digest[i] >> 4];
            info.sha256 += kHex[digest[i] & 15];
        }
    }
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK)
        info.problem = X509_verify_cert_error_string(verified);
}

// What an OpenSSL call that did not succeed asks for: a wait (true, with
// the poll events) or an end (false, with the thread's error set).
bool NeedsWait(Connection &c, int ret, short &events, bool &peerClosed)
{
    peerClosed = false;
    const int error = SSL_get_error(c.ssl.get(), ret);
    switch (error) {
    case SSL_ERROR_WANT_READ:
        events = POLLIN;
        return true;
    case SSL_ERROR_WANT_WRITE:
        events = POLLOUT;
        return true;
    case SSL_ERROR_ZERO_RETURN:
        peerClosed = true;
        return false;
    case SSL_ERROR_SYSCALL:
        c.failed = true;
        socketdetail::Fail(errno != 0 ? SocketErrorFromErrno(errno) : kSockErrTlsTruncated);
        ERR_clear_error();
        return false;
    default: {
        c.failed = true;
        const unsigned long e = ERR_peek_last_error();
        const bool truncated = ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
        socketdetail::Fail(truncated ? kSockErrTlsTruncated : kSockErrTls);
        ERR_clear_error();
        return false;
    }
    }
}

// Runs one OpenSSL call until it is done, waiting between tries as the
// socket layer waits. op returns the OpenSSL result; > 0 is success.
template <typename Op>
int Run(Connection &c, int socket, Op op, bool &peerClosed)
{
    for (;;) {
        short events = 0;
        int ret;
        {
            Inside in(c);
            ERR_clear_error();
            errno = 0;
            ret = op(c.ssl.get());
            if (ret > 0)
                return ret;
            if (!NeedsWait(c, ret, events, peerClosed))
                return ret;
        }
        if (!socketdetail::WaitReady(socket, events))
            return -1;
    }
}

std::string HandshakeFailure(int error)
{
    switch (error) {
    case kSockErrTlsTruncated: return "the server closed the connection during the TLS handshake";
    case kSockErrCancelled: return "the TLS handshake was cancelled or timed out";
    default: return "the TLS handshake failed";
    }
}

} // namespace

void SetTlsVersions(TlsVersions versions) { allowedVersions = versions; }

bool TlsAttached(int socket) { return Table().Get(socket) != nullptr; }

bool TlsStartClient(int socket, const std::string &host, int resumeFrom, TlsResult &result)
{
    result = TlsResult{};
    std::string error;
    const std::shared_ptr<SSL_CTX> ctx = ClientContext(error);
    if (!ctx) {
        result.error = error;
        socketdetail::Fail(kSockErrTls);
        return false;
    }
    auto c = std::make_shared<Connection>();
    c->ssl.reset(SSL_new(ctx.get()));
    if (!c->ssl || SSL_set_fd(c->ssl.get(), socket) != 1) {
        result.error = "cannot set up TLS: " + OpenSslErrorText();
        socketdetail::Fail(kSockErrTls);
        return false;
    }
    SSL *ssl = c->ssl.get();
    switch (allowedVersions.load()) {
    case TlsVersions::Only12:
        SSL_set_max_proto_version(ssl, TLS1_2_VERSION);
        break;
    case TlsVersions::Only13:
        SSL_set_min_proto_version(ssl, TLS1_3_VERSION);
        break;
    case TlsVersions::Any:
        break;
    }
    // The certificate is checked during the handshake, but it does not end
    // it: what to do with one that fails is the caller's (and the user's) choice.
    SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
    // "[::1]" would be taken for a name: sent as SNI, and no certificate matches it.
    const std::string name = HostWithoutBrackets(host);
    in_addr v4{};
    in6_addr v6{};
    const bool isAddress = ::inet_pton(AF_INET, name.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, name.c_str(), &v6) == 1;
    if (isAddress) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
        SSL_set_tlsext_host_name(ssl, name.c_str());
    }
    // Data connections share the control connection's slot: they resume its
    // latest session, and new tickets they get serve the next one.
    if (ConnectionRef from = Table().Get(resumeFrom)) {
        c->slot = from->slot;
        if (SSL_SESSION *session = c->slot->Take()) {
            SSL_set_session(ssl, session);
            SSL_SESSION_free(session);
        }
    } else {
        c->slot = std::make_shared<SessionSlot>();
    }
    SSL_set_ex_data(ssl, ConnectionIndex(), c.get());
    if (!Table().Put(socket, c)) {
        result.error = "cannot set up TLS: socket number out of range";
        socketdetail::Fail(kSockErrTls);
        return false;
    }
    bool peerClosed = false;
    const int ret = Run(*c, socket, [](SSL *s) { return SSL_connect(s); }, peerClosed);
    if (ret <= 0) {
        if (peerClosed)
            socketdetail::Fail(kSockErrTlsTruncated);
        const int err = SocketLastError();
        result.error = HandshakeFailure(err);
        const std::string detail = OpenSslErrorText();
        if (!detail.empty())
            result.error += " (" + detail + ")";
        return false;
    }
    Describe(ssl, result);
    return true;
}

int TlsCloseNotify(int socket, int waitMs)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        short events = 0;
        {
            Inside in(*c);
            if (c->failed)
                return socketdetail::Fail(kSockErrTls);
            if (c->notified)
                return 0;
            ERR_clear_error();
            // Called again after a wait, it only pushes out what is pending.
            const int ret = SSL_shutdown(c->ssl.get());
            if (ret >= 0) { // 0: ours went out, the peer's has not come; that is not waited for
                c->notified = true;
                return 0;
            }
            bool peerClosed = false;
            if (!NeedsWait(*c, ret, events, peerClosed))
                return peerClosed ? 0 : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return socketdetail::Fail(kSockErrTimedOut);
        if (!socketdetail::WaitReady(socket, events))
            return -1;
    }
}

std::string TlsLibraryDescription() { return OpenSSL_version(OPENSSL_VERSION); }

namespace socketdetail {

namespace {

// The whole of bytes as TLS records; the count written or -1.
long WriteRecords(Connection &c, int socket, const char *bytes, size_t length)
{
    bool peerClosed = false;
    size_t written = 0;
    const int ret = Run(c, socket, [&](SSL *s) { return SSL_write_ex(s, bytes, length, &written) == 1 ? 1 : 0; },
                        peerClosed);
    // SSL_write_ex gives 0 on failure; SSL_get_error still reads it.
    if (ret > 0)
        return static_cast<long>(written);
    return peerClosed ? Fail(kSockErrConnectionReset) : -1;
}

// What was gathered goes out; 0 or -1.
int FlushGathered(Connection &c, int socket)
{
    if (c.gathered.empty())
        return 0;
    const long n = WriteRecords(c, socket, c.gathered.data(), c.gathered.size());
    const bool whole = n == static_cast<long>(c.gathered.size());
    c.gathered.clear();
    return whole ? 0 : -1;
}

} // namespace

bool TlsSend(int socket, const char *bytes, size_t length, long &result)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return false;
    if (length == 0) {
        result = 0;
        return true;
    }
    if (!c->gathering) {
        result = WriteRecords(*c, socket, bytes, length);
        return true;
    }
    const size_t room = kGatheredRecordSize - c->gathered.size();
    const size_t taken = std::min(room, length);
    c->gathered.insert(c->gathered.end(), bytes, bytes + taken);
    result = static_cast<long>(taken);
    if (c->gathered.size() == kGatheredRecordSize && FlushGathered(*c, socket) != 0)
        result = -1;
    return true;
}

bool TlsSetGathering(int socket, bool on, int &result)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return false;
    result = on ? 0 : FlushGathered(*c, socket);
    c->gathering = on;
    if (on)
        c->gathered.reserve(kGatheredRecordSize);
    return true;
}

bool TlsReceive(int socket, char *buffer, size_t length, long &result)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return false;
    bool peerClosed = false;
    size_t got = 0;
    const int ret =
        Run(*c, socket, [&](SSL *s) { return SSL_read_ex(s, buffer, length, &got) == 1 ? 1 : 0; }, peerClosed);
    if (ret > 0)
        result = static_cast<long>(got);
    else
        result = peerClosed ? 0 : -1;
    return true;
}

bool TlsHasInput(int socket, bool &result)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return false;
    {
        Inside in(*c);
        if (SSL_pending(c->ssl.get()) > 0) {
            result = true;
            return true;
        }
    }
    pollfd p{socket, POLLIN, 0};
    result = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
    return true;
}

bool TlsClosedByPeer(int socket, bool &result)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return false;
    Inside in(*c);
    if (!(SSL_get_shutdown(c->ssl.get()) & SSL_RECEIVED_SHUTDOWN))
        return false; // the socket itself tells
    result = true;
    return true;
}

bool TlsShutdownSend(int socket, int &result)
{
    const ConnectionRef c = Table().Get(socket);
    if (!c)
        return false;
    c->gathering = false;
    if (FlushGathered(*c, socket) != 0) {
        result = -1;
        return true;
    }
    // A connection we only sent on has not read what the server sent after
    // the handshake: with TLS 1.3 the tickets the next data connection
    // resumes (a server may take each only once). Taken in now without
    // taking any data, waiting a moment for the first one when none came yet.
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTicketWaitMs);
        for (;;) {
            Inside in(*c);
            const bool wanted = !c->failed && SSL_version(c->ssl.get()) >= TLS1_3_VERSION;
            pollfd p{socket, POLLIN, 0};
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now())
                                                  .count());
            const int wait = c->sessionsSeen == 0 ? std::max(left, 0) : 0;
            if (!wanted || ::poll(&p, 1, std::min(wait, kWaitSliceMs)) <= 0 || !(p.revents & POLLIN)) {
                if (!wanted || c->sessionsSeen > 0 || left <= 0)
                    break;
                continue;
            }
            char byte;
            size_t peeked = 0;
            ERR_clear_error();
            if (SSL_peek_ex(c->ssl.get(), &byte, 1, &peeked) == 1)
                break; // data: nothing more to learn here
            const int error = SSL_get_error(c->ssl.get(), 0);
            ERR_clear_error();
            if (error != SSL_ERROR_WANT_READ)
                break;
        }
    }
    const int notified = TlsCloseNotify(socket);
    const int closed = ::shutdown(socket, SHUT_WR) == 0 ? 0 : Fail(SocketErrorFromErrno(errno));
    result = notified == 0 ? closed : -1;
    return true;
}

void TlsRelease(int socket, bool goodbye)
{
    const ConnectionRef c = Table().Remove(socket);
    if (!c || !goodbye)
        return;
    // Said goodbye only when no other thread is inside the connection and
    // it did not fail; never waited for.
    if (!c->TryEnter())
        return;
    if (!c->failed && !c->notified && SSL_is_init_finished(c->ssl.get())) {
        ERR_clear_error();
        SSL_shutdown(c->ssl.get());
        ERR_clear_error();
    }
    c->Leave();
}

} // namespace socketdetail
