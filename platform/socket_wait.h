#pragma once
// Between the sockets and TLS inside platform/: the cancellable wait and the
// thread's error, and the TLS side of each socket call.
#include <cstddef>

namespace socketdetail {

// Waits until the socket is ready for poll events (POLLIN, POLLOUT), running
// the thread's hook between slices; false (error set) when cancelled or failed.
bool WaitReady(int socket, short events);
// Sets the calling thread's last error; returns -1.
int Fail(int error);

// The TLS side: each returns false when the socket has no TLS, and then the
// caller does the plain call.
bool TlsSend(int socket, const char *bytes, size_t length, long &result);
// While on, sends are gathered into records of kGatheredRecordSize; turning
// it off sends what is gathered (result 0 or -1).
inline constexpr size_t kGatheredRecordSize = 16384;
bool TlsSetGathering(int socket, bool on, int &result);
bool TlsReceive(int socket, char *buffer, size_t length, long &result);
bool TlsHasInput(int socket, bool &result);
bool TlsClosedByPeer(int socket, bool &result);
bool TlsShutdownSend(int socket, int &result);
// Lets the socket's TLS go (close-notify first when it can); before the close.
// goodbye: false for a connection broken off on purpose, which must not end
// as if complete.
void TlsRelease(int socket, bool goodbye = true);

} // namespace socketdetail
