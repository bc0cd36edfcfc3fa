#include "platform/peer_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/os_text.h"

namespace platform {

struct PeerLookup::Native {
  explicit Native(int descriptor) : fd(descriptor) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() { ::close(fd); }
  int fd;
  std::uint32_t sequence = 0;
};

PeerLookup::PeerLookup() = default;
PeerLookup::~PeerLookup() = default;

namespace {

std::wstring ErrorText(int error) { return OsText_Decode(std::strerror(error)); }

// What one exact socket-diagnostics query found: the socket's owner and its
// inode, or an error number.
struct DiagAnswer {
  int error = 0;
  std::uint32_t uid = 0;
  std::uint32_t inode = 0;
};

// What a netlink message carries after its header (NLMSG_DATA without its
// C cast).
template <class T>
const T* Payload(const nlmsghdr* message) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(message) + NLMSG_ALIGN(sizeof(nlmsghdr)));
}

// Asks the kernel for the one TCP socket with these two ends. The answer is
// queued before the request's send returns, so the receive never waits.
DiagAnswer QuerySocket(PeerLookup::Native& native, const TcpEnd& local, const TcpEnd& remote) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = ++native.sequence;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  request.body.id.idiag_sport = htons(local.port);
  request.body.id.idiag_dport = htons(remote.port);
  request.body.id.idiag_src[0] = htonl(local.address);
  request.body.id.idiag_dst[0] = htonl(remote.address);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(native.fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return {errno, 0, 0};
  alignas(nlmsghdr) std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t got = ::recv(native.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {errno, 0, 0};
    auto length = static_cast<unsigned>(got);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      // An answer to an earlier query that was given up on.
      if (message->nlmsg_seq != native.sequence) continue;
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = Payload<nlmsgerr>(message);
        return {error->error == 0 ? ENOENT : -error->error, 0, 0};
      }
      if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
        const auto* found = Payload<inet_diag_msg>(message);
        // With no connection of these ends the kernel may answer with a
        // listening socket on the local end's port instead.
        if (found->id.idiag_sport != request.body.id.idiag_sport ||
            found->id.idiag_dport != request.body.id.idiag_dport ||
            found->id.idiag_src[0] != request.body.id.idiag_src[0] ||
            found->id.idiag_dst[0] != request.body.id.idiag_dst[0]) {
          return {ENOENT, 0, 0};
        }
        return {0, found->idiag_uid, found->idiag_inode};
      }
    }
  }
}

}  // namespace

bool PeerLookup::Open(const TcpEnd& listening, std::wstring& reason) {
  native_.reset();
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) {
    reason = L"no socket diagnostics: " + ErrorText(errno);
    return false;
  }
  auto native = std::make_unique<Native>(fd);
  const DiagAnswer probe = QuerySocket(*native, listening, TcpEnd{});
  if (probe.error != 0) {
    reason = L"the socket diagnostics do not find the listening socket: " + ErrorText(probe.error);
    return false;
  }
  if (probe.uid != ::geteuid()) {
    reason = L"the socket diagnostics show the listening socket under uid " + std::to_wstring(probe.uid);
    return false;
  }
  native_ = std::move(native);
  return true;
}

PeerFound PeerLookup::Find(const TcpEnd& local, const TcpEnd& remote) {
  PeerFound found;
  if (!native_) return found;
  const DiagAnswer answer = QuerySocket(*native_, local, remote);
  // NOTE: a socket its process has closed shows no inode, and one in
  // TIME_WAIT shows uid 0 as well: neither is root's, and nobody is left
  // to read an answer on it.
  if (answer.error != 0 || answer.inode == 0) return found;
  found.who = L"uid " + std::to_wstring(answer.uid);
  found.owner = (answer.uid == ::geteuid() || answer.uid == 0) ? PeerOwner::kOwnUser : PeerOwner::kOtherUser;
  return found;
}

}  // namespace platform
