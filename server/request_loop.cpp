#include "server/request_loop.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string_view>

#include "base/convert.h"
#include "base/path.h"
#include "base/strings.h"
#include "http/listener.h"
#include "index/index_page.h"
#include "platform/console.h"
#include "platform/files_served.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "platform/os_text.h"
#include "platform/separator.h"
#include "server/builtin_icon.h"
#include "workdir/file_output.h"
#include "workdir/page_budget.h"
#include "workdir/working_folder.h"

using platform::ConsoleStream;
using platform::Console_WriteLine;

// NOTE: the rows after zip are additions: browsers refuse style sheets,
// module scripts and streamed WebAssembly sent as octet-stream, and download
// media, fonts, data, sources and plain-text files instead of showing them.
// Sources and text files go as UTF-8 text: without a charset the browser
// would guess one from the user's locale and garble every non-ASCII letter.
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
    {L"py", L"text/plain; charset=utf-8"},
    {L"md", L"text/plain; charset=utf-8"},
    {L"c", L"text/plain; charset=utf-8"},
    {L"h", L"text/plain; charset=utf-8"},
    {L"cpp", L"text/plain; charset=utf-8"},
    {L"hpp", L"text/plain; charset=utf-8"},
    {L"sh", L"text/plain; charset=utf-8"},
    {L"rst", L"text/plain; charset=utf-8"},
    {L"log", L"text/plain; charset=utf-8"},
    {L"ini", L"text/plain; charset=utf-8"},
    {L"cfg", L"text/plain; charset=utf-8"},
    {L"toml", L"text/plain; charset=utf-8"},
    {L"yaml", L"text/plain; charset=utf-8"},
    {L"yml", L"text/plain; charset=utf-8"},
    {L"csv", L"text/plain; charset=utf-8"},
    {L"tsv", L"text/plain; charset=utf-8"},
    {L"diff", L"text/plain; charset=utf-8"},
    {L"patch", L"text/plain; charset=utf-8"},
    {L"xhtml", L"application/xhtml+xml"},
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

wstring get_file_MIME_type(const wstring& localPath) {
  // NOTE: not Path_GetExt, which gives a name holding '?' no extension: the
  // query is gone from a local path, so a '?' there is part of the name.
  const wstring name = Path_GetName(to_tstring(localPath));
  const std::size_t dot = name.rfind(L'.');
  return get_MIME_type(dot == wstring::npos ? L"" : name.c_str() + dot + 1);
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

bool Is_dot_or_space(wchar_t c) { return c == L'.' || c == L' '; }

}  // namespace

UrlNames Url_read_names(const wstring& fold, const wstring& localPath, const platform::NameRules& rules,
                        wstring& holder) {
  const std::size_t start = std::min(fold.size(), localPath.size());
  const std::wstring_view rest = std::wstring_view(localPath).substr(start);
  const bool stream = rules.colon_names_a_stream && rest.find(L':') != std::wstring_view::npos;
  std::size_t nothing_at = std::wstring_view::npos;
  if (rules.drops_trailing_dots_and_spaces) {
    for (std::size_t begin = 0; begin <= rest.size();) {
      std::size_t end = begin;
      while (end < rest.size() && !Is_separator(rest[end])) ++end;
      const std::wstring_view name = rest.substr(begin, end - begin);
      if (!name.empty() && Is_dot_or_space(name.back()) && name != L"." && name != L"..") {
        if (name.starts_with(L"..") && name.find_first_not_of(L". ") == std::wstring_view::npos) {
          return UrlNames::kClimbs;
        }
        if (nothing_at == std::wstring_view::npos) nothing_at = begin;
      }
      begin = end + 1;
    }
  }
  if (stream) return UrlNames::kStream;
  if (nothing_at == std::wstring_view::npos) return UrlNames::kAsWritten;
  holder = localPath.substr(0, start + nothing_at);
  return UrlNames::kNamesNothing;
}

namespace {

// True for a byte a Location may carry as it is.
bool Is_location_byte(unsigned char c) { return c > 0x20 && c < 0x7f && c != '\\' && c != '#'; }

}  // namespace

wstring Url_folder_location(const wstring& rawUrl) {
  const std::size_t query = std::min(rawUrl.find(L'?'), rawUrl.size());
  if (query > 0 && rawUrl[query - 1] == L'/') return L"";
  std::size_t start = 0;
  while (start < query && (rawUrl[start] == L'/' || rawUrl[start] == L'\\')) ++start;
  const wstring path = rawUrl.substr(start, query - start);
  const std::string bytes =
      platform::OsText_Encode(L"/" + path + (path.empty() ? L"" : L"/") + rawUrl.substr(query));
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (Is_location_byte(c)) {
      out += byte;
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return platform::OsText_Decode(out);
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
// the copy on disk, so what the browser shows is what was kept. A page past
// the run's budget, or without a folder fit to keep it, is answered from
// memory and not kept.
void Answer_index(http::HttpContext& ctx, const wstring& fold, const wstring& local, std::uint16_t port) {
  static int counter = 0;
  static PageBudget budget;
  ++counter;
  const wstring day = Get_Vantre_tmp_date();
  const wstring file = Path_AddLastSP(day, platform::kPathSeparator) + To_tstring(port, 10) + L"_" +
                       u32to0t(static_cast<std::uint32_t>(counter), 10, 4) + L".htm";
  const wstring folder = to_tstring(local);
  bool keep = budget.Begin(day);
  bool opened = false;
  if (keep) {
    // Made as the UTF-8 the file holds (no byte-order mark) and written as
    // it is made: a page of 30 MB is never held whole, nor as wide text.
    // Its size is known only once made, so its bytes are counted as they
    // go: a page that would pass the budget is dropped part-way, leaving
    // any earlier page of its name as it was.
    FileSaving saving(file.c_str());
    opened = saving.IsOpen();
    const auto write = [&](std::string_view piece) {
      keep = budget.Take(piece.size());
      return keep && saving.Write(piece);
    };
    if (opened && Make_index_UTF8(folder, fold, kPagePiece, write) &&
        saving.PutInPlace() == FileSaving::Result::kSaved) {
      budget.Kept();
      if (ctx.SetBodyPageFile(file)) {
        ctx.SetContentType(get_MIME_type(L"htm"));
        return;
      }
    }
  }
  // The page is not kept, or its file could not be written (or opened
  // again): the page is made again in memory, and a save that leaves the
  // file empty is repeated.
  // NOTE: a failed save must not serve a stale page left under the same
  // name by an earlier run on the same port and day. The copy on disk is
  // read back over the page itself: the bytes are the same unless the file
  // was changed.
  string page = Make_index_UTF8(folder, fold);
  if (keep && budget.Begin(day) && budget.Take(page.size())) {
    if (opened && v_c_SaveBytes(file.c_str(), page, 0) && platform::Fs_ReadWholeFileOver(file, page)) {
      budget.Kept();
    } else {
      // A full disk or an unwritable folder still gets its page.
      Console_WriteLine(ConsoleStream::Err, L"foldweb: cannot write the page file " + file);
    }
  }
  ctx.SetContentType(get_MIME_type(L"htm"));
  ctx.SetBody(std::move(page));
}

// The folder's own address, with its closing '/'. Nothing is written.
void Answer_moved(http::HttpContext& ctx, const wstring& location) {
  ctx.SetStatus(301);
  ctx.SetLocation(location);
  ctx.SetContentType(L"text/plain; charset=utf-8");
  ctx.SetBody("301 Moved Permanently\n");
}

// foldweb's own icon, drawn from its SVG at build time, for the tab of a
// folder that has none: without it every new tab would ask for the root's
// index page under that name and keep a copy on disk.
void Answer_builtin_icon(http::HttpContext& ctx) {
  ctx.SetContentType(get_MIME_type(L"ico"));
  ctx.SetBody(string(Builtin_icon()));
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
  wstring holder;
  switch (Url_read_names(fold, local, platform::kNameRules, holder)) {
    case UrlNames::kClimbs:
      Answer_plain(ctx, 403, "403 Forbidden: outside the served folder\n");
      return;
    case UrlNames::kStream:
      Answer_plain(ctx, 403, "403 Forbidden: a stream inside a file\n");
      return;
    case UrlNames::kNamesNothing:
      // NOTE: "page.html." would open page.html, typed by its last dot as
      // nothing: the name is answered as one that does not exist.
      Answer_index(ctx, fold, holder, port);
      return;
    case UrlNames::kAsWritten:
      break;
  }
  // Opened once and checked as opened; the body is read from that very file.
  platform::ServedFile served;
  const platform::ServedKind kind = platform::Files_OpenServed(fold, local, served);
  if (kind == platform::ServedKind::kRefused) {
    Answer_plain(ctx, 403, "403 Forbidden: a link leads out of the served folder\n");
    return;
  }
  if (kind == platform::ServedKind::kFile || kind == platform::ServedKind::kUnopened) {
    if (kind == platform::ServedKind::kUnopened || !ctx.SetBodyFile(served.ReadPath())) {
      Answer_plain(ctx, 403, "403 Forbidden: the file cannot be read\n");
      return;
    }
    ctx.SetContentType(get_file_MIME_type(local));
    return;
  }
  if (kind == platform::ServedKind::kFolder) {
    const wstring location = Url_folder_location(raw);
    if (!location.empty()) {
      Answer_moved(ctx, location);
      return;
    }
  }
  if (kind == platform::ServedKind::kOther && local == fold + platform::kPathSeparator + L"favicon.ico") {
    Answer_builtin_icon(ctx);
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
