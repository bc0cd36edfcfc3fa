#pragma once
// Which local user holds the other end of a loopback TCP connection: the
// system knows the owner of every socket on the machine.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// One end of an IPv4 TCP connection, in host byte order.
struct TcpEnd {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

enum class PeerOwner {
  kOwnUser,    // this process's user, or root on POSIX
  kOtherUser,  // any other user
  kGone,       // no such socket any more: the client closed it or went away
};

struct PeerFound {
  PeerOwner owner = PeerOwner::kGone;
  // Who it is, for the console: "uid 65534" or "process 4242".
  std::wstring who;
};

// A lookup of socket owners, used from one thread.
class PeerLookup {
 public:
  struct Native;

  PeerLookup();
  ~PeerLookup();
  PeerLookup(const PeerLookup&) = delete;
  PeerLookup& operator=(const PeerLookup&) = delete;

  bool IsOpen() const { return native_ != nullptr; }

  // Sets the lookup up and proves it on `listening`, this process's own
  // listening socket. False, with `reason`, when the system offers no such
  // lookup here (Linux: no socket-diagnostics netlink, as in some
  // containers).
  bool Open(const TcpEnd& listening, std::wstring& reason);

  // The owner of the connected socket whose own end is `local` and whose
  // other end is `remote`: for a client of ours, its end, then ours.
  PeerFound Find(const TcpEnd& local, const TcpEnd& remote);

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace platform
