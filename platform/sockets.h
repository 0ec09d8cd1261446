#pragma once
// IPv4 sockets for the FTP engine.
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
#include <cstdint>
#include <functional>
#include <string>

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

inline constexpr uint16_t kAddressFamilyIpv4 = 2;
inline constexpr uint32_t kAddressNone = 0xFFFFFFFFu;

// An IPv4 endpoint. Address and port are in host byte order: 127.0.0.1 is 0x7F000001.
struct Ipv4Address {
    uint16_t family = 0; // kAddressFamilyIpv4 once filled, 0 when cleared
    uint16_t port = 0;
    uint32_t address = 0;
};

// The error of the calling thread's last failing call.
int SocketLastError();
// Maps an errno value, or a getaddrinfo result (with the errno it left), to the numbering above.
int SocketErrorFromErrno(int err);
int SocketErrorFromLookup(int lookupResult, int err);

// The dotted-quad reading of inet_addr: kAddressNone when the text is not an address.
uint32_t ParseDottedAddress(const std::string &text);
std::string DottedAddress(uint32_t address);
// Looks a host name up (IPv4 only); false with SocketLastError set when not found.
bool LookupHostAddress(const std::string &name, uint32_t &address);
// Looks a protocol name up in the system's protocol table.
bool LookupProtocolNumber(const std::string &name, int &number);

// A new IPv4 socket, stream or datagram; kNoSocket on failure.
int SocketOpen(bool stream, int protocol);
// 0 when connected, -1 on failure (refused, unreachable, cancelled ...).
int SocketConnect(int socket, const Ipv4Address &peer);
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
// (any address is 0, any port 0); SocketAccept waits like a receive and gives
// the new connection, non-blocking too, with its peer; kNoSocket on failure.
int SocketBind(int socket, const Ipv4Address &local);
int SocketListen(int socket, int backlog);
int SocketAccept(int socket, Ipv4Address &peer);
// The local and the remote end of a socket; 0 or -1.
int SocketLocalAddress(int socket, Ipv4Address &local);
int SocketPeerAddress(int socket, Ipv4Address &peer);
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
