#include "platform/console.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "platform/console_sink.h"
#include "platform/os_text.h"

namespace platform {

namespace {

bool ActsOnTerminal(std::uint32_t cp) {
  return (cp < 0x20 && cp != L'\t') || (cp >= 0x7F && cp <= 0x9F);
}

bool IsCarriedByte(std::uint32_t cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

void AppendEscape(std::wstring& out, std::uint32_t value) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  out += L"\\x";
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

// NOTE: a console nobody reads (a terminal stopped with Ctrl+S, a pipe not
// drained) blocks a write for as long as it stays so. Lines therefore go to
// a thread of their own through this queue, and the request loop never
// waits on the console. Past kQueueLimit bytes waiting, lines are left out
// until the console has taken everything before them; a line then says how
// many. The lines kept keep their order, across both streams.
constexpr std::size_t kQueueLimit = 1024 * 1024;

// The most bytes of queued lines joined into one write.
constexpr std::size_t kWriteBatch = 64 * 1024;

// How long a normal exit waits for the console to take what is left.
constexpr std::uint32_t kExitWaitMs = 2000;

struct Pending {
  ConsoleStream stream;
  std::string bytes;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable work;     // the writer waits for lines
  std::condition_variable drained;  // Console_Flush waits for none left
  std::deque<Pending> lines;
  std::size_t bytes = 0;         // the size of `lines`
  bool writing = false;          // the writer holds a line it is writing
  std::uint64_t left_out = 0;    // lines dropped since the queue ran over
  bool started = false;          // the writer was asked for
  bool direct = false;           // no writer could start: callers write
  Queue* before_fork = nullptr;  // kept reachable, never used again
};

// Never destroyed: the writer may still be inside a write when the exit
// handlers and static destructors run.
Queue* g_queue = nullptr;

std::string LeftOutLine(std::uint64_t count) {
  return "foldweb: " + std::to_string(count) + (count == 1 ? " line" : " lines") +
         " of console output left out: the console did not take them in time\n";
}

void WriteQueued(Queue* q) {
  std::unique_lock<std::mutex> lock(q->mutex);
  for (;;) {
    q->work.wait(lock, [q] { return !q->lines.empty(); });
    Pending line = std::move(q->lines.front());
    q->lines.pop_front();
    q->bytes -= line.bytes.size();
    // Lines that queued up for the same stream go out in one write.
    while (!q->lines.empty() && q->lines.front().stream == line.stream &&
           line.bytes.size() + q->lines.front().bytes.size() <= kWriteBatch) {
      line.bytes += q->lines.front().bytes;
      q->bytes -= q->lines.front().bytes.size();
      q->lines.pop_front();
    }
    q->writing = true;
    lock.unlock();
    ConsoleSink_WriteAll(line.stream, line.bytes);
    lock.lock();
    q->writing = false;
    if (!q->lines.empty()) continue;
    if (q->left_out > 0) {
      // The console has taken everything before the gap: say so where it is.
      std::string notice = LeftOutLine(q->left_out);
      q->left_out = 0;
      q->bytes += notice.size();
      q->lines.push_back({ConsoleStream::Err, std::move(notice)});
      continue;
    }
    q->drained.notify_all();
  }
}

// Called with q->mutex held.
void StartWriter(Queue& q) {
  if (q.started) return;
  q.started = true;
  q.direct = !ConsoleSink_StartWriter([](void* queue) { WriteQueued(static_cast<Queue*>(queue)); }, &q);
}

void FlushAtExit() { Console_Flush(kExitWaitMs); }

// A child made by fork() has the queue's memory but not its writer, and
// perhaps a mutex some other thread held: it starts afresh.
void AfterForkInChild() {
  Queue* fresh = new Queue();
  fresh->before_fork = g_queue;
  g_queue = fresh;
}

Queue& TheQueue() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_queue = new Queue();
    ConsoleSink_AfterForkInChild(AfterForkInChild);
    // Lines written before a normal exit still come out.
    std::atexit(FlushAtExit);
  });
  return *g_queue;
}

void HandOver(ConsoleStream stream, std::string bytes) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  StartWriter(q);
  if (q.direct) {
    ConsoleSink_WriteAll(stream, bytes);
    return;
  }
  // One line always fits an empty queue, however long it is.
  if (q.left_out > 0 || (!q.lines.empty() && q.bytes + bytes.size() > kQueueLimit)) {
    ++q.left_out;
    return;
  }
  q.bytes += bytes.size();
  q.lines.push_back({stream, std::move(bytes)});
  q.work.notify_one();
}

}  // namespace

void Console_WriteLine(ConsoleStream stream, const std::wstring& text) {
  std::wstring shown;
  shown.reserve(text.size() + 1);
  for (const wchar_t c : text) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (ActsOnTerminal(cp)) {
      AppendEscape(shown, cp);
    } else if (IsCarriedByte(cp)) {
      AppendEscape(shown, cp - 0xDC00);
    } else {
      shown += c;
    }
  }
  shown += L'\n';
  HandOver(stream, OsText_Encode(shown));
}

void Console_Write(ConsoleStream stream, const std::wstring& text) {
  HandOver(stream, OsText_Encode(text));
}

bool Console_Flush(std::uint32_t wait_ms) {
  Queue& q = TheQueue();
  std::unique_lock<std::mutex> lock(q.mutex);
  if (!q.started || q.direct) return true;
  return q.drained.wait_for(lock, std::chrono::milliseconds(wait_ms),
                            [&q] { return q.lines.empty() && !q.writing && q.left_out == 0; });
}

bool Console_HoldsOnError(const ConsoleShare& share) {
  return share.processes == 1 && share.input_is_console && share.output_is_console;
}

}  // namespace platform
