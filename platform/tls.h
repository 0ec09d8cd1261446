#pragma once
// TLS over our sockets (OpenSSL): the control connection's session, the data
// connections that resume it, and what a server's certificate says.
//
// A socket with TLS attached stays the same int: SocketSend, SocketReceive,
// SocketHasInput, SocketShutdownSend and SocketClose go through the TLS
// connection on it, so every loop, block size, wait and cancel works over TLS
// as it does in clear. SocketReceive gives 0 only for a close the peer
// announced (close-notify); a connection cut without one fails with
// kSockErrTlsTruncated. SocketShutdownSend sends close-notify before the
// half-close, and SocketClose sends it when it was not sent yet.
#include <string>

// What the user is shown about a server's certificate, and why it did not
// verify (empty problem: it verified against the system's trust store and
// names the host).
struct CertificateInfo {
    std::string subject;   // one line, e.g. "CN=ftp.example.org, O=Example"
    std::string issuer;    // one line
    std::string notBefore; // "2026-12-16 08:00:00 UTC"
    std::string notAfter;
    std::string sha256;    // lower-case hex of the DER certificate's SHA-256, no colons
    std::string problem;   // "self-signed certificate", "certificate has expired", ...
};

// Socket errors (SocketLastError) of a TLS connection.
inline constexpr int kSockErrTls = 10100;          // the TLS protocol failed (handshake, bad record)
inline constexpr int kSockErrTlsTruncated = 10101; // the peer closed without close-notify

// What a handshake came to.
struct TlsResult {
    std::string error;            // why it failed; empty on success
    CertificateInfo certificate;  // the server's certificate (problem empty: verified)
    bool certificateShown = false; // the server presented one
    std::string protocol;         // "TLS 1.3"
    std::string cipher;           // "TLS_AES_256_GCM_SHA384"
    bool resumed = false;         // the session of resumeFrom was taken up
};

// The TLS versions a client may offer; tests pin one.
enum class TlsVersions { Any, Only12, Only13 };
void SetTlsVersions(TlsVersions versions);

// Performs the client handshake on a connected socket and attaches TLS to it.
// host names the server: sent as SNI when it is a name, and the certificate
// is checked against it (name or IP address, an IPv6 one also in brackets). resumeFrom is another socket
// with TLS (the control connection) whose latest session this one resumes,
// kNoSocket for none. The certificate's verification decides nothing here:
// the handshake succeeds with any certificate and result tells what it is.
// False with result.error (and SocketLastError) on failure; TLS stays
// attached either way until the socket is closed.
bool TlsStartClient(int socket, const std::string &host, int resumeFrom, TlsResult &result);

// Whether the socket has TLS attached.
bool TlsAttached(int socket);

// Sends close-notify, waiting (cancellably) at most waitMs for it to go out.
// 0, or -1 when it could not be sent.
int TlsCloseNotify(int socket, int waitMs = 2000);

// The trust store: the system's, unless the environment variable
// TESSIV_CA_FILE names a PEM file of the certificates to trust instead
// (read at every handshake; tests use it so the system's store is left alone).
inline constexpr const char *kTrustFileVariable = "TESSIV_CA_FILE";

// "OpenSSL 3.0.x" for the start-up banner.
std::string TlsLibraryDescription();
