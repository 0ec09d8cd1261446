#pragma once
// IPv4 and IPv6 sockets for the FTP engine.
//
// Every socket is non-blocking underneath; a call that has to wait does so in
// short poll slices, and between slices it runs the calling thread's blocking
// hook. The hook is how the user interface stays alive during a wait, and how a
// time-out or the Cancel command ends one: they call CancelBlockingCall on the
// waiting thread, and the waiting call then fails with kSockErrCancelled.
//
// Errors carry the classic WinSock numbers (10004, 10061, 11001 ...) so that one
// table of texts serves every caller. Small functions, an error result, no policy.
#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kNoSocket = -1;

// The error numbers the layer reports (SocketLastError).
inline constexpr int kSockErrCancelled = 10004;        // the blocking call was cancelled
inline constexpr int kSockErrInvalid = 10022;
inline constexpr int kSockErrNoDescriptors = 10024;
inline constexpr int kSockErrWouldBlock = 10035;
inline constexpr int kSockErrInProgress = 10036;       // the thread is already in a blocking call
inline constexpr int kSockErrNotSocket = 10038;
inline constexpr int kSockErrAddressInUse = 10048;
inline constexpr int kSockErrConnectionReset = 10054;
inline constexpr int kSockErrNoBuffers = 10055;
inline constexpr int kSockErrTimedOut = 10060;
inline constexpr int kSockErrRefused = 10061;
inline constexpr int kSockErrHostUnreachable = 10065;
inline constexpr int kSockErrHostNotFound = 11001;
inline constexpr int kSockErrTryAgain = 11002;
inline constexpr int kSockErrNoRecovery = 11003;
inline constexpr int kSockErrNoData = 11004;

// The address families, with the system's numbers (checked where the
// system's headers are seen).
inline constexpr uint16_t kAddressFamilyIpv4 = 2;
inline constexpr uint16_t kAddressFamilyIpv6 = 10;

// An IPv4 or IPv6 endpoint. The port is in host byte order; the address bytes
// are in network order (an IPv4 address in the first four). Empty (family 0)
// until filled.
struct NetAddress {
    uint16_t family = 0;
    uint16_t port = 0;
    std::array<uint8_t, 16> bytes{};
    uint32_t scopeId = 0; // the interface of a link-local IPv6 address, 0 for none

    bool IsIpv4() const { return family == kAddressFamilyIpv4; }
    bool IsIpv6() const { return family == kAddressFamilyIpv6; }
    // The numeric text, "127.0.0.1" or "::1" (with "%scope" when it has one);
    // empty when the address is empty.
    std::string Text() const;
    // The same, an IPv6 address in brackets, as it goes before ":port".
    std::string BracketedText() const;
    // The same address, whatever the ports (and scopes) say.
    bool SameHost(const NetAddress &other) const;
};

// The error of the calling thread's last failing call.
int SocketLastError();
// Maps an errno value, or a getaddrinfo result (with the errno it left), to the numbering above.
int SocketErrorFromErrno(int err);
int SocketErrorFromLookup(int lookupResult, int err);

// The host as names and addresses are checked against: an IPv6 literal
// without the brackets it is written in before ":port" ("[::1]" is "::1").
std::string HostWithoutBrackets(const std::string &host);
// A numeric address, "127.0.0.1" (the inet_aton forms too), "::1",
// "fe80::1%eth0", an IPv6 one also in brackets ("[::1]"); no name is looked
// up. False when the text is no such address. The port is left 0.
bool ParseNumericAddress(const std::string &text, NetAddress &address);
// Looks a host name up, IPv6 and IPv4 (a family this machine has no address
// of is left out), and gives every address in the resolver's order of
// preference, ports 0; brackets around the name are taken off. False with
// SocketLastError set when nothing is found.
bool LookupHostAddresses(const std::string &name, std::vector<NetAddress> &addresses);
// Looks a protocol name up in the system's protocol table.
bool LookupProtocolNumber(const std::string &name, int &number);

// A new socket of the family, stream or datagram; kNoSocket on failure.
int SocketOpen(uint16_t family, bool stream, int protocol);
// 0 when connected, -1 on failure (refused, unreachable, cancelled ...).
int SocketConnect(int socket, const NetAddress &peer);
// What SocketConnectFirst tells of each attempt; either may be empty.
struct ConnectAttemptHooks {
    std::function<void(const NetAddress &)> starting;
    std::function<void(const NetAddress &, int error)> failed;
};
// Tries each address in order, each on a new socket of its family, until one
// connects: a host whose first address is unreachable (an IPv6 route that
// goes nowhere) is still reached on the next. The connected socket, with
// index the address it reached; kNoSocket with SocketLastError the last
// attempt's error when none did. A cancelled attempt ends the tries.
int SocketConnectFirst(const std::vector<NetAddress> &addresses, bool stream, int protocol, size_t &index,
                       const ConnectAttemptHooks &hooks = {});
// At most length bytes, after waiting until some can go or come; -1 on failure.
// SocketReceive gives 0 when the peer has closed the connection.
long SocketSend(int socket, const char *bytes, size_t length);
long SocketSendUrgent(int socket, const char *bytes, size_t length); // out-of-band (MSG_OOB)
long SocketReceive(int socket, char *buffer, size_t length);
// Whether bytes (or the peer's close) are waiting, without waiting.
bool SocketHasInput(int socket);
// Urgent data read in line with the normal stream (SO_OOBINLINE); 0 or -1.
int SocketSetOobInline(int socket, bool on);
// Listening side of a data connection. SocketBind takes the address to bind
// (of the socket's family; all-zero bytes for any address, port 0 for any
// port); SocketAccept waits like a receive and gives
// the new connection, non-blocking too, with its peer; kNoSocket on failure.
int SocketBind(int socket, const NetAddress &local);
int SocketListen(int socket, int backlog);
int SocketAccept(int socket, NetAddress &peer);
// The local and the remote end of a socket; 0 or -1.
int SocketLocalAddress(int socket, NetAddress &local);
int SocketPeerAddress(int socket, NetAddress &peer);
// While corked, sends are gathered into full segments instead of going out
// block by block; uncorking sends what is held. 0 or -1.
int SocketSetCork(int socket, bool on);
// Whether the other end has closed the connection (or it failed), without
// waiting and without taking anything that is still to be read.
bool SocketClosedByPeer(int socket);
// Stops receiving on the connection (what is still in flight is thrown away); 0 or -1.
int SocketShutdownReceive(int socket);
// Tells the other end that nothing more will be sent (it reads the end of the
// stream); receiving still works. 0 or -1.
int SocketShutdownSend(int socket);
// Shuts the connection down, so a wait on it in any thread ends, and closes it; 0 or -1.
int SocketClose(int socket);
// Marks the connection to be reset when it is closed, without an orderly end
// (no TLS close, no end of stream): the other end reads an error, not a
// complete file. 0 or -1.
int SocketResetOnClose(int socket);

// The calling thread's blocking hook, run between the slices of a wait; it
// returns whether it handled an event. An empty function removes it.
void SetThreadBlockingHook(std::function<bool()> hook);
// Whether the calling thread is inside a waiting call (its hook is running).
bool IsBlockingCallInProgress();
// Makes the calling thread's waiting call fail with kSockErrCancelled as soon as
// its hook returns. False when no call is waiting.
bool CancelBlockingCall();
// Length of one poll slice of a wait, in milliseconds.
inline constexpr int kWaitSliceMs = 20;

// One line naming this layer, for the start-up banner.
const char *SocketLayerDescription();
