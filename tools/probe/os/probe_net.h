// The TCP sockets of the probe's metrics endpoint: a listener on one IPv4
// address, the connections it accepts, non-blocking reads and writes, and
// one wait over all of them. One implementation per system:
// probe_net_posix.cpp (poll), probe_net_win32.cpp (winsock2's WSAPoll, from
// Windows Vista on).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// A socket: a descriptor on POSIX, a SOCKET (a pointer-sized unsigned
// integer) on Windows. Both systems' "no socket" (-1, INVALID_SOCKET) is
// all bits set.
typedef uintptr_t ProbeSocket;
constexpr ProbeSocket kNoSocket = UINTPTR_MAX;

// A non-blocking socket listening on address (dotted IPv4) and port (0: a
// free one). kNoSocket with the reason in *error, e.g. "cannot listen on
// 127.0.0.1:9000: Address already in use".
ProbeSocket ProbeListen(const std::string& address, uint16_t port, std::string* error);
// The port a socket is bound to; 0 when the system cannot tell.
uint16_t ProbeBoundPort(ProbeSocket socket);
// A connection waiting on the listener, non-blocking; kNoSocket when none
// is waiting (or the system refused it).
ProbeSocket ProbeAccept(ProbeSocket listener);
void ProbeCloseSocket(ProbeSocket socket);

enum class ProbeIo {
  Moved,       // *moved bytes (at least one) read or written
  WouldBlock,  // nothing can move now: wait for the socket
  Ended,       // the peer has closed (reading), or the connection failed
};
ProbeIo ProbeReceive(ProbeSocket socket, char* buffer, size_t size, size_t* moved);
// Never raises SIGPIPE: a peer that went away is ProbeIo::Ended.
ProbeIo ProbeSend(ProbeSocket socket, const char* data, size_t size, size_t* moved);
// Sends the end of the stream after what was written; reading goes on.
void ProbeShutdownSend(ProbeSocket socket);

struct ProbePollItem {
  ProbeSocket Socket = kNoSocket;
  bool Read = false;   // wait until it can be read (or accepted from)
  bool Write = false;  // wait until it can be written
  bool Ready = false;  // set by ProbePoll: as asked, or closed or failed
};
// Waits until one of the items is ready or milliseconds have passed. False
// when the system refused the wait (a signal is no refusal: then nothing
// is ready).
bool ProbePoll(std::vector<ProbePollItem>* items, int milliseconds);

// The one owner of a socket: closes it when destroyed.
class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(ProbeSocket socket) : socket_(socket) {}
  ~OwnedSocket() { Close(); }
  OwnedSocket(OwnedSocket&& other) noexcept : socket_(other.socket_) { other.socket_ = kNoSocket; }
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
      Close();
      socket_ = other.socket_;
      other.socket_ = kNoSocket;
    }
    return *this;
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;

  ProbeSocket Get() const { return socket_; }
  bool Open() const { return socket_ != kNoSocket; }
  void Close() {
    if (socket_ != kNoSocket) ProbeCloseSocket(socket_);
    socket_ = kNoSocket;
  }

 private:
  ProbeSocket socket_ = kNoSocket;
};
