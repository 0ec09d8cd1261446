/*
 * Turns socket error numbers into log text and closes sockets, logging the outcome.
 * CancelAndReleaseSocket first cancels a blocking call in progress and marks the session
 * cancelled, then closes through ReleaseSocket. Both return the socket value left after the
 * attempt and write none of the session's socket fields, so the caller has to store the result.
 */
#include "engine/control.h"
#include "log/message_log.h"

#include <cstdio>

namespace {

struct ErrorText {
    int error;
    const char *text;
};

// Searched from the top, so the rows need no order; of two rows with one number, the first would
// win.
constexpr ErrorText kErrorTexts[] = {
    {10004, "Blocking call cancelled"},
    {10022, "app version not supported by DLL"},
    {10024, "no file descriptors available"},
    {10035, "socket marked as non-blocking and SO_LINGER set not 0"},
    {10036, "Blocking operation in progress"},
    {10038, "descriptor is not a socket"},
    {10041, "protocol wrong type for this socket"},
    {10043, "specified protocol not supported"},
    {10044, "socket type not for address family"},
    {10047, "address family not supported"},
    {10048, "address already in use"},
    {10049, "address not available"},
    {10050, "Network subsystem failed"},
    {10053, "connection aborted"},
    {10054, "connection reset"},
    {10055, "no buffer space available"},
    {10057, "not connected"},
    {10060, "connection timed out"},
    {10061, "connection refused"},
    {10064, "host down"},
    {10065, "host unreachable"},
    {10091, "No WinSock present"},
    {10100, "TLS failure"},
    {10101, "connection closed without TLS close-notify"},
    {10092, "Winsock version not supported"},
    {10093, "WSA Startup not initialized"},
    {11001, "Host not found or server failure"},
    {11002, "Host not found or server failure"},
    {11003, "Non-recoverable: refused or not implemented"},
    {11004, "Valid name, no data record for type"},
};

} // namespace

std::string SocketErrorText(int error)
{
    for (const ErrorText &e : kErrorTexts)
        if (e.error == error)
            return e.text;
    // A number without a row is printed unsigned: 10013 gives "error 10013", -1 gives "error
    // 4294967295", which still fits.
    char text[32];
    std::snprintf(text, sizeof text, "error %u", static_cast<unsigned>(error));
    return text;
}

void ReportSocketError(const char *operation, int error)
{
    const std::string text = SocketErrorText(error);
    if (operation && *operation)
        LogFormatted("%s: %s", operation, text.c_str());
    else
        LogMessage(text);
}

// kNoSocket comes back after a close; a failed close returns the same number, so the caller still
// holds the descriptor.
int ReleaseSocket(int socket)
{
    if (socket == kNoSocket)
        return socket;
    if (SocketClose(socket) != 0) {
        ReportSocketError("closesocket", SocketLastError());
        LogFormatted("[%u] Failed to close socket.", static_cast<unsigned>(socket));
        return socket;
    }
    LogFormatted("[%u] Socket closed.", static_cast<unsigned>(socket));
    return kNoSocket;
}

int CancelAndReleaseSocket(Session &session, int socket)
{
    // With no blocking call in progress, session.cancelled stays as it was and this is a plain
    // close.
    if (socket != kNoSocket && IsBlockingCallInProgress()) {
        LogFormatted("[%u] Cancelled blocking call", static_cast<unsigned>(socket));
        CancelBlockingCall();
        session.cancelled = 1;
    }
    return ReleaseSocket(socket);
}
