#include "platform/peer_owner.h"

#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// The user of a process's access token; empty when it cannot be read.
std::vector<char> TokenUser(HANDLE process) {
  std::vector<char> user;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return user;
  DWORD size = 0;
  ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  if (size > 0) {
    user.resize(size);
    if (!::GetTokenInformation(token, ::TokenUser, user.data(), size, &size)) user.clear();
  }
  ::CloseHandle(token);
  return user;
}

PSID SidOf(std::vector<char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

// The system's table of TCP connections or listeners with the process that
// owns each; empty when it cannot be read.
std::vector<char> TcpTable(TCP_TABLE_CLASS kind) {
  std::vector<char> table;
  DWORD size = 0;
  // The table may grow between asking its size and reading it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD result = ::GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, kind, 0);
    if (result == NO_ERROR) return table;
    if (result != ERROR_INSUFFICIENT_BUFFER) break;
    table.resize(size + 16 * sizeof(MIB_TCPROW_OWNER_PID));
    size = static_cast<DWORD>(table.size());
  }
  return {};
}

// The process owning the socket with these ends; 0 when there is none.
DWORD OwnerOf(TCP_TABLE_CLASS kind, const TcpEnd& local, const TcpEnd& remote) {
  auto bytes = TcpTable(kind);
  if (bytes.empty()) return 0;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(bytes.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (::ntohl(row.dwLocalAddr) == local.address &&
        ::ntohs(static_cast<u_short>(row.dwLocalPort)) == local.port &&
        (kind != TCP_TABLE_OWNER_PID_CONNECTIONS ||
         (::ntohl(row.dwRemoteAddr) == remote.address &&
          ::ntohs(static_cast<u_short>(row.dwRemotePort)) == remote.port))) {
      return row.dwOwningPid;
    }
  }
  return 0;
}

}  // namespace

struct PeerLookup::Native {
  std::vector<char> user;  // this process's token user
};

PeerLookup::PeerLookup() = default;
PeerLookup::~PeerLookup() = default;

bool PeerLookup::Open(const TcpEnd& listening, std::wstring& reason) {
  native_.reset();
  auto native = std::make_unique<Native>();
  native->user = TokenUser(::GetCurrentProcess());
  if (native->user.empty()) {
    reason = L"this process's user cannot be read";
    return false;
  }
  if (OwnerOf(TCP_TABLE_OWNER_PID_LISTENER, listening, TcpEnd{}) != ::GetCurrentProcessId()) {
    reason = L"the system's TCP table does not show the listening socket as this process's";
    return false;
  }
  native_ = std::move(native);
  return true;
}

PeerFound PeerLookup::Find(const TcpEnd& local, const TcpEnd& remote) {
  PeerFound found;
  if (!native_) return found;
  const DWORD pid = OwnerOf(TCP_TABLE_OWNER_PID_CONNECTIONS, local, remote);
  if (pid == 0) return found;
  found.who = L"process " + std::to_wstring(pid);
  if (pid == ::GetCurrentProcessId()) {
    found.owner = PeerOwner::kOwnUser;
    return found;
  }
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    // A process that is not ours may not be opened; one that ended cannot.
    found.owner = ::GetLastError() == ERROR_ACCESS_DENIED ? PeerOwner::kOtherUser : PeerOwner::kGone;
    return found;
  }
  auto user = TokenUser(process);
  ::CloseHandle(process);
  if (user.empty()) {
    found.owner = PeerOwner::kOtherUser;
    return found;
  }
  found.owner = ::EqualSid(SidOf(user), SidOf(native_->user)) ? PeerOwner::kOwnUser : PeerOwner::kOtherUser;
  return found;
}

}  // namespace platform
