// winsock2.h before anything that includes windows.h, which would bring the
// older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <limits.h>
#include <string.h>

#include <mutex>

#include "tools/probe/os/probe_net.h"

namespace {

SOCKET Handle(ProbeSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once for the process and never cleaned up: the
// system releases it when the process ends, and no socket can outlive a
// cleanup that comes too early.
int StartWinsock() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  return result;
}

std::string SystemText(int code) {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  size_t length = strnlen(text, sizeof text);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  if (length == 0) return "error " + std::to_string(code);
  return std::string(text, length);
}

// Non-blocking, and not inherited by programs the probe or its plug-in start.
bool PrepareSocket(SOCKET socket) {
  u_long on = 1;
  if (ioctlsocket(socket, FIONBIO, &on) != 0) return false;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a SOCKET is a kernel handle held as an integer
  HANDLE handle = reinterpret_cast<HANDLE>(socket);
  return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0) != 0;
}

ProbeSocket Refuse(SOCKET socket, const std::string& where, const std::string& reason,
                   std::string* error) {
  *error = "cannot listen on " + where + ": " + reason;
  if (socket != INVALID_SOCKET) closesocket(socket);
  return kNoSocket;
}

int Clamp(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

ProbeIo Outcome(int count, size_t* moved) {
  if (count > 0) {
    *moved = static_cast<size_t>(count);
    return ProbeIo::Moved;
  }
  return count < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? ProbeIo::WouldBlock : ProbeIo::Ended;
}

}  // namespace

ProbeSocket ProbeListen(const std::string& address, uint16_t port, std::string* error) {
  const std::string where = address + ":" + std::to_string(port);
  const int started = StartWinsock();
  if (started != 0) return Refuse(INVALID_SOCKET, where, SystemText(started), error);
  sockaddr_in local;
  memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    return Refuse(INVALID_SOCKET, where, "not an IPv4 address", error);
  }
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    return Refuse(INVALID_SOCKET, where, SystemText(WSAGetLastError()), error);
  }
  // No SO_REUSEADDR: on Windows it lets a second socket bind a port that
  // one already listens on, and take its connections. A new listener
  // binds while the last run's connections are in TIME_WAIT without it.
  if (!PrepareSocket(listener) ||
      bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      listen(listener, SOMAXCONN) != 0) {
    return Refuse(listener, where, SystemText(WSAGetLastError()), error);
  }
  return static_cast<ProbeSocket>(listener);
}

uint16_t ProbeBoundPort(ProbeSocket socket) {
  sockaddr_in local;
  int size = sizeof local;
  if (getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      local.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(local.sin_port);
}

ProbeSocket ProbeAccept(ProbeSocket listener) {
  const SOCKET socket = accept(Handle(listener), nullptr, nullptr);
  if (socket == INVALID_SOCKET) return kNoSocket;
  if (!PrepareSocket(socket)) {
    closesocket(socket);
    return kNoSocket;
  }
  return static_cast<ProbeSocket>(socket);
}

void ProbeCloseSocket(ProbeSocket socket) { closesocket(Handle(socket)); }

ProbeIo ProbeReceive(ProbeSocket socket, char* buffer, size_t size, size_t* moved) {
  return Outcome(recv(Handle(socket), buffer, Clamp(size), 0), moved);
}

// Windows raises no signal for a closed peer: the error is the outcome.
ProbeIo ProbeSend(ProbeSocket socket, const char* data, size_t size, size_t* moved) {
  return Outcome(send(Handle(socket), data, Clamp(size), 0), moved);
}

void ProbeShutdownSend(ProbeSocket socket) { shutdown(Handle(socket), SD_SEND); }

bool ProbePoll(std::vector<ProbePollItem>* items, int milliseconds) {
  // WSAPoll takes only the normal-data flags as events (POLLRDNORM is
  // also a listener's waiting connection); it reports hang-ups and errors
  // by itself.
  std::vector<WSAPOLLFD> entries(items->size());
  for (size_t i = 0; i < items->size(); ++i) {
    const ProbePollItem& item = (*items)[i];
    entries[i].fd = Handle(item.Socket);
    entries[i].events =
        static_cast<SHORT>((item.Read ? POLLRDNORM : 0) | (item.Write ? POLLWRNORM : 0));
  }
  const int count = WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), milliseconds);
  for (size_t i = 0; i < items->size(); ++i) {
    (*items)[i].Ready = count > 0 && entries[i].revents != 0;
  }
  return count >= 0;
}
