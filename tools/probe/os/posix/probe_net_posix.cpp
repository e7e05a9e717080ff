/*
 * Implements the probe's TCP sockets over IPv4 with POSIX calls. ProbeListen and ProbeAccept pass
 * each descriptor through PrepareSocket, so later reads and writes return at once, and ProbePoll
 * is where a caller waits. ProbeReceive and ProbeSend reduce each result to Moved, WouldBlock or
 * Ended, so callers need not look at errno.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/probe/os/probe_net.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // systems without it have SO_NOSIGPIPE, set on each socket
#endif

namespace {

int Descriptor(ProbeSocket socket) { return static_cast<int>(socket); }

// Non-blocking, not inherited by programs the probe or its plug-in start,
// and a write to a closed peer is an error rather than SIGPIPE.
bool PrepareSocket(int descriptor) {
  // The present flags are read first so that adding O_NONBLOCK keeps the others.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) return false;
#ifdef SO_NOSIGPIPE
  const int on = 1;
  if (setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) return false;
#endif
  return true;
}

ProbeSocket Refuse(int descriptor, const std::string& where, const char* reason,
                   std::string* error) {
  *error = "cannot listen on " + where + ": " + reason;
  // reason was fetched before this close, which may change errno. A descriptor of -1 means that no
  // socket was made.
  if (descriptor >= 0) close(descriptor);
  return kNoSocket;
}

// An interrupted call counts as one that would block: nothing was moved, and the caller tries
// again after its next poll.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

ProbeSocket ProbeListen(const std::string& address, uint16_t port, std::string* error) {
  const std::string where = address + ":" + std::to_string(port);
  sockaddr_in local;
  memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  // inet_pton takes dotted addresses only, so a host name such as "localhost" is refused here.
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    return Refuse(-1, where, "not an IPv4 address", error);
  }
  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  if (descriptor < 0) return Refuse(-1, where, strerror(errno), error);
  // A probe started again at once binds its port although the connections
  // of the last run are still in TIME_WAIT; a port another socket listens
  // on stays refused.
  const int on = 1;
  // SO_REUSEADDR has an effect only when set before bind. The chain stops at the first failure, so
  // errno still belongs to that step when the reason is made.
  if (setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      !PrepareSocket(descriptor) ||
      bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      listen(descriptor, SOMAXCONN) != 0) {
    return Refuse(descriptor, where, strerror(errno), error);
  }
  return static_cast<ProbeSocket>(descriptor);
}

// Gives the real port after a bind to port 0, where the system picks one; 0 means that it could
// not be read.
uint16_t ProbeBoundPort(ProbeSocket socket) {
  sockaddr_in local;
  socklen_t size = sizeof local;
  if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      local.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(local.sin_port);
}

ProbeSocket ProbeAccept(ProbeSocket listener) {
  const int descriptor = accept(Descriptor(listener), nullptr, nullptr);
  // No client waiting and a failed accept look the same to the caller.
  if (descriptor < 0) return kNoSocket;
  // Prepared anew, since an accepted socket does not inherit the listener's flags on every system.
  if (!PrepareSocket(descriptor)) {
    close(descriptor);
    return kNoSocket;
  }
  return static_cast<ProbeSocket>(descriptor);
}

void ProbeCloseSocket(ProbeSocket socket) { close(Descriptor(socket)); }

ProbeIo ProbeReceive(ProbeSocket socket, char* buffer, size_t size, size_t* moved) {
  const ssize_t count = recv(Descriptor(socket), buffer, size, 0);
  if (count > 0) {
    *moved = static_cast<size_t>(count);
    return ProbeIo::Moved;
  }
  // A count of 0 is the peer's orderly end of sending. moved is set only with Moved, so callers
  // start it at 0.
  return count < 0 && WouldBlock(errno) ? ProbeIo::WouldBlock : ProbeIo::Ended;
}

ProbeIo ProbeSend(ProbeSocket socket, const char* data, size_t size, size_t* moved) {
  const ssize_t count = send(Descriptor(socket), data, size, MSG_NOSIGNAL);
  // The system may take fewer than size bytes; the caller sends the rest later.
  if (count > 0) {
    *moved = static_cast<size_t>(count);
    return ProbeIo::Moved;
  }
  return count < 0 && WouldBlock(errno) ? ProbeIo::WouldBlock : ProbeIo::Ended;
}

void ProbeShutdownSend(ProbeSocket socket) { shutdown(Descriptor(socket), SHUT_WR); }

bool ProbePoll(std::vector<ProbePollItem>* items, int milliseconds) {
  std::vector<pollfd> entries(items->size());
  for (size_t i = 0; i < items->size(); ++i) {
    const ProbePollItem& item = (*items)[i];
    entries[i].fd = Descriptor(item.Socket);
    // poll reports errors and hang-ups even when not asked for, and these also set Ready, so the
    // next read or write discovers them.
    entries[i].events = static_cast<short>((item.Read ? POLLIN : 0) | (item.Write ? POLLOUT : 0));
  }
  const int count = poll(entries.data(), static_cast<nfds_t>(entries.size()), milliseconds);
  for (size_t i = 0; i < items->size(); ++i) {
    (*items)[i].Ready = count > 0 && entries[i].revents != 0;
  }
  // A wait cut off by a signal is a success with nothing ready, so the caller's loop simply goes
  // on.
  return count >= 0 || errno == EINTR;
}
