#include "server/request_loop.h"

#include <cstddef>
#include <exception>
#include <string_view>

#include "base/convert.h"
#include "base/path.h"
#include "base/strings.h"
#include "http/listener.h"
#include "index/index_page.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "platform/os_text.h"
#include "platform/separator.h"
#include "workdir/file_output.h"
#include "workdir/working_folder.h"

using platform::ConsoleStream;
using platform::Console_WriteLine;

// NOTE: the rows after zip are additions: browsers refuse style sheets,
// module scripts and streamed WebAssembly sent as octet-stream, and download
// media, fonts and data instead of showing them.
const MIME_type MIME_type_tbl[MIME_type_count] = {
    {L"htm", L"text/html"},
    {L"html", L"text/html"},
    {L"txt", L"text/plain"},
    {L"bmp", L"image/bmp"},
    {L"jpeg", L"image/jpeg"},
    {L"jpg", L"image/jpeg"},
    {L"png", L"image/png"},
    {L"svg", L"image/svg+xml"},
    {L"bin", L"application/octet-stream"},
    {L"pdf", L"application/pdf"},
    {L"zip", L"application/zip"},
    {L"css", L"text/css"},
    {L"js", L"text/javascript"},
    {L"mjs", L"text/javascript"},
    {L"gif", L"image/gif"},
    {L"webp", L"image/webp"},
    {L"avif", L"image/avif"},
    {L"ico", L"image/x-icon"},
    {L"mp4", L"video/mp4"},
    {L"webm", L"video/webm"},
    {L"ogv", L"video/ogg"},
    {L"mp3", L"audio/mpeg"},
    {L"m4a", L"audio/mp4"},
    {L"ogg", L"audio/ogg"},
    {L"oga", L"audio/ogg"},
    {L"wav", L"audio/wav"},
    {L"flac", L"audio/flac"},
    {L"json", L"application/json"},
    {L"xml", L"application/xml"},
    {L"wasm", L"application/wasm"},
    {L"woff", L"font/woff"},
    {L"woff2", L"font/woff2"},
    {L"ttf", L"font/ttf"},
    {L"otf", L"font/otf"},
    {L"vtt", L"text/vtt"},
    {L"   ", L""},
    {L"", L""},
    {L"", L""},
};

wstring get_MIME_type(const wchar_t* ext_) {
  const wstring fallback = L"application/octet-stream";
  const wstring ext = String_ToLower(ext_);
  if (ext.empty()) return fallback;
  for (const MIME_type& row : MIME_type_tbl) {
    if (row.ext[0] == L'\0') continue;
    if (ext == row.ext) return row.type;
  }
  return fallback;
}

wstring to_tstring(const wstring& str) { return str.substr(0, str.find(L'\0')); }

namespace {

int Hex_value(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Runs of %XX bytes are read as UTF-8 (losslessly, so a non-UTF-8 file name
// can still be reached). NOTE: '+' stays '+': browsers send a space in a path
// as %20, and a page linking "c++.html" means that name.
wstring Url_path_decode(const wstring& text) {
  wstring out;
  std::string bytes;
  auto flush = [&] {
    if (bytes.empty()) return;
    out += platform::OsText_Decode(bytes);
    bytes.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'%' && i + 2 < text.size() && Hex_value(text[i + 1]) >= 0 && Hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(Hex_value(text[i + 1]) * 16 + Hex_value(text[i + 2]));
      i += 2;
      continue;
    }
    flush();
    out += c;
  }
  flush();
  return out;
}

bool Is_separator(wchar_t c) { return c == L'/' || c == L'\\' || c == L'\0'; }

}  // namespace

wstring Url_to_local_path(const wstring& fold, const wstring& rawUrl) {
  // The query belongs to the page, not to the file's name: documentation
  // sets load "theme.css?v=2".
  const wstring path = rawUrl.substr(0, rawUrl.find(L'?'));
  return fold + Url_path_decode(String_Change(path, L'/', platform::kPathSeparator));
}

bool Url_leaves_folder(const wstring& fold, const wstring& localPath) {
  const wstring rest = localPath.substr(fold.size());
  // Only the system separator may follow the folder: a backslash there names a sibling ("site\x").
  if (rest.empty() || rest[0] != platform::kPathSeparator) return true;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (!Is_separator(rest[i])) continue;
    std::size_t end = i + 1;
    while (end < rest.size() && !Is_separator(rest[end])) ++end;
    if (rest.compare(i + 1, end - i - 1, L"..") == 0) return true;
  }
  return false;
}

namespace {

void Answer_plain(http::HttpContext& ctx, int status, const char* text) {
  ctx.SetStatus(status);
  ctx.SetContentType(L"text/plain; charset=utf-8");
  ctx.SetBody(text);
}

// Pieces in which a page goes to its file as it is made: small enough to
// stay in the processor's cache, large enough that the writes are few.
constexpr std::size_t kPagePiece = 256 * 1024;

// The index answer: the page is saved in the working folder and served from
// the copy on disk, so what the browser shows is what was kept.
void Answer_index(http::HttpContext& ctx, const wstring& fold, const wstring& local, std::uint16_t port) {
  static int counter = 0;
  ++counter;
  const wstring file = Path_AddLastSP(Get_Vantre_tmp_date(), platform::kPathSeparator) +
                       To_tstring(port, 10) + L"_" + u32to0t(static_cast<std::uint32_t>(counter), 10, 4) +
                       L".htm";
  const wstring folder = to_tstring(local);
  bool opened = false;
  {
    // Made as the UTF-8 the file holds (no byte-order mark) and written as
    // it is made: a page of 30 MB is never held whole, nor as wide text.
    FileSaving saving(file.c_str());
    opened = saving.IsOpen();
    if (opened &&
        Make_index_UTF8(folder, fold, kPagePiece, [&saving](std::string_view piece) { return saving.Write(piece); }) &&
        saving.PutInPlace() == FileSaving::Result::kSaved && ctx.SetBodyPageFile(file)) {
      ctx.SetContentType(get_MIME_type(L"htm"));
      return;
    }
  }
  // The page file could not be written (or opened again): the page is made
  // again in memory, and a save that leaves the file empty is repeated.
  // NOTE: a failed save must not serve a stale page left under the same
  // name by an earlier run on the same port and day. The copy on disk is
  // read back over the page itself: the bytes are the same unless the file
  // was changed.
  string page = Make_index_UTF8(folder, fold);
  if (!opened || !v_c_SaveBytes(file.c_str(), page, 0) || !platform::Fs_ReadWholeFileOver(file, page)) {
    // A full disk or an unwritable folder still gets its page.
    Console_WriteLine(ConsoleStream::Err, L"foldweb: cannot write the page file " + file);
  }
  ctx.SetContentType(get_MIME_type(L"htm"));
  ctx.SetBody(std::move(page));
}

void Answer(http::HttpContext& ctx, const wstring& fold, std::uint16_t port) {
  const wstring& raw = ctx.RawUrl();
  const wstring local = Url_to_local_path(fold, raw);
  Console_WriteLine(ConsoleStream::Out, raw);
  Console_WriteLine(ConsoleStream::Out, local);
  if (Url_leaves_folder(fold, local)) {
    Answer_plain(ctx, 403, "403 Forbidden: outside the served folder\n");
    return;
  }
  if (platform::Fs_IsRegularFile(local)) {
    const wstring ext = Path_GetExtLow(to_tstring(local));
    if (!ctx.SetBodyFile(local)) {
      Answer_plain(ctx, 403, "403 Forbidden: the file cannot be read\n");
      return;
    }
    ctx.SetContentType(get_MIME_type(ext.c_str()));
    return;
  }
  Answer_index(ctx, fold, local, port);
}

}  // namespace

wstring Server_address(std::uint16_t port) { return L"http://127.0.0.1:" + To_tstring(port, 10) + L"/"; }

bool web_server(const wstring& fold, std::uint16_t port, http::HttpListener& listener) {
  platform::Memory_KeepFreedBlocks();
  while (std::unique_ptr<http::HttpContext> ctx = listener.GetContext()) {
    try {
      Answer(*ctx, fold, port);
    } catch (const std::exception&) {
      // One failed request never ends the loop.
      Answer_plain(*ctx, 500, "500 Internal Server Error\n");
    }
    ctx->Close();
    platform::Memory_GiveBackFreed();
  }
  return true;
}
