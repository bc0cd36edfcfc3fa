#pragma once
#include <cstdint>

#include "base/types.h"
#include "http/listener.h"
#include "platform/file_names.h"

// One row of the content-type table: extension (lower case, no dot) and type.
struct MIME_type {
  const wchar_t* ext;
  const wchar_t* type;
};
inline constexpr int MIME_type_count = 57;
extern const MIME_type MIME_type_tbl[MIME_type_count];

// The content type for an extension without its dot; "application/octet-stream"
// for the empty extension and any extension not in the table.
wstring get_MIME_type(const wchar_t* ext_);
// The content type of the file at a request's local path, from what follows
// the last dot of its name: a name holding '?' (reached as %3F) included.
wstring get_file_MIME_type(const wstring& localPath);

// Text handed over by the HTTP layer, up to its first NUL character.
wstring to_tstring(const wstring& str);

// The local path of a request: the raw URL up to its first '?', with '/'
// turned into the system's separator, decoded (%XX bytes read as UTF-8, a
// '%' without two hex digits kept, '+' kept), after the served folder. May
// hold a NUL.
wstring Url_to_local_path(const wstring& fold, const wstring& rawUrl);

// True when a request must not be mapped: its decoded path holds a ".."
// component (between separators of either kind, a NUL, or the ends), or it
// does not begin with a separator and so would name a sibling of the folder.
bool Url_leaves_folder(const wstring& fold, const wstring& localPath);

// What the names of a request's local path (the part after `fold`) come to
// on a system that reads names by `rules`:
// - kAsWritten: each name opens what it says.
// - kClimbs: a name is ".." once its trailing dots and spaces are dropped
//   ("...", ".. "), and the system drops them.
// - kStream: a name holds ':', which names a stream inside a file there.
// - kNamesNothing: a name ends in '.' or a space (other than "." and ".."
//   themselves), which would open another file than the one it spells:
//   it names nothing, and `holder` gets the folder that holds the first
//   such name, ending in its separator.
// A climb outranks a stream, a stream a name that names nothing.
enum class UrlNames { kAsWritten, kClimbs, kStream, kNamesNothing };
UrlNames Url_read_names(const wstring& fold, const wstring& localPath, const platform::NameRules& rules,
                        wstring& holder);

// The address a folder asked for without its closing '/' is sent on to, so
// the links of its page resolve inside it: the raw URL's path as sent, then
// '/', then its query when it has one. Empty when the path already ends in
// '/'. Always a path on this server: the leading separators come out as a
// single '/' (a browser reads "//host" or "/\host" as another site), and a
// backslash, '#', or any byte that is not printable ASCII goes
// percent-encoded, which names the same file.
wstring Url_folder_location(const wstring& rawUrl);

// "http://127.0.0.1:PORT/": the server's address and its listener's prefix.
wstring Server_address(std::uint16_t port);

// Serves `fold` from `listener`, already listening on 127.0.0.1:`port`, one
// request at a time, for good.
bool web_server(const wstring& fold, std::uint16_t port, http::HttpListener& listener);
