#include "index/htmout.h"

#include <array>
#include <string_view>

#include "base/path.h"
#include "base/process_time.h"
#include "index/build_stamp.h"
#include "platform/locale.h"
#include "platform/os_text.h"

namespace {

constexpr const wchar_t* kLibraryName = L"Pagolinecraft";
constexpr const wchar_t* kLibraryVersion = L"1.02";
// The author's site (12 characters, so with one space it fills the first
// column of 13) and contact address.
constexpr const wchar_t* kAuthorSite = L"foldweb.test";
constexpr const wchar_t* kAuthorAddress = L"dev@foldweb.example.org";

constexpr const wchar_t* kStampHint = L"%a %b %d %H:%M:%S %Y";

// Letters, digits and the marks a URL path carries as they are.
constexpr std::array<bool, 256> kKeptInPath = [] {
  std::array<bool, 256> kept{};
  for (int b = 'A'; b <= 'Z'; ++b) kept[b] = true;
  for (int b = 'a'; b <= 'z'; ++b) kept[b] = true;
  for (int b = '0'; b <= '9'; ++b) kept[b] = true;
  for (const char c : std::string_view("-._~/!$&'()*,;=:@")) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

}  // namespace

namespace HtmOut {

void Url_encode_path_bytes(std::string_view bytes, string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool inFirstSegment = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of kept bytes goes in whole; a ':' ends it only in the first
    // segment.
    std::size_t run = i;
    while (run < bytes.size() && kKeptInPath[static_cast<unsigned char>(bytes[run])] &&
           !(bytes[run] == ':' && inFirstSegment)) {
      if (bytes[run] == '/') inFirstSegment = false;
      ++run;
    }
    out.append(bytes, i, run - i);
    if (run == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[run]);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
    i = run + 1;
  }
}

wstring Url_encode_path(const wstring& ref) {
  // The bytes the file system holds, so a name carried from non-UTF-8 bytes
  // links to exactly those bytes.
  string encoded;
  Url_encode_path_bytes(platform::OsText_Encode(ref), encoded);
  return wstring(encoded.begin(), encoded.end());
}

Xml_E html() {
  // The user's own language, so the browser offers no translation of a
  // page of names. Asked once: the locale is the one the program started in.
  static const wstring language = platform::Locale_UserLanguage();
  Xml_E e(L"html");
  e.AddAttribute(L"lang", language);
  return e;
}

Xml_E charset_UTF_8() {
  Xml_E e(L"meta");
  e.AddAttribute(L"charset", L"UTF-8");
  return e;
}

Xml_E meta_viewport() {
  Xml_E e(L"meta");
  e.AddAttribute(L"name", L"viewport");
  e.AddAttribute(L"content", L"width=device-width,initial-scale=1.0");
  return e;
}

Xml_E title(const wstring& name) {
  Xml_E e(L"");
  if (!name.empty()) {
    e.SetName(L"title");
    e.SetText(name);
  }
  return e;
}

Xml_E comment(const wstring& cmmnt) {
  Xml_E e(L"");
  e.SetComment(cmmnt);
  return e;
}

Xml_E comment() {
  const wstring sourceStamp = TS_to_Time_string(L"" __TIMESTAMP__, L"%Y/%m/%d %H:%M:%S", kStampHint);
  const wstring sourceName = Path_GetName(platform::OsText_Decode(__FILE__));
  const wstring buildDate = TS_to_Time_string(L"" __DATE__, L"%Y/%m/%d", kStampHint);
  // The program's path is asked before the clock is read.
  const wstring program = Get_module_name(nullptr);
  const wstring now = Now_Format(L"%Y/%m/%d %H:%M:%S");

  wstring text = L"\r\n";
  text +=
      wstring(kLibraryName) + L"\t" + kLibraryVersion + L"\t" + sourceStamp + L"\t" + sourceName + L"\r\n";
  text += L"EXE          \t    \t" + buildDate + L" " + L"" __TIME__ + L"\t" + program + L"\r\n";
  text += L"Time         \t    \t" + now + L"\r\n";
  text += wstring(kAuthorSite) + L" \t    \t" + kAuthorAddress + L"\r\n";
  return comment(text);
}

Xml_E br() { return Xml_E(L"br"); }

Xml_E hr() { return Xml_E(L"hr"); }

Xml_E a(const wstring& ref, const wstring& text) {
  Xml_E e(L"a");
  e.AddAttribute(L"href", Url_encode_path(ref));
  if (text.empty()) {
    e.SetText(L" ");
  } else {
    e.SetText(text);
  }
  return e;
}

Xml_E a(const wstring& name) { return a(name, name); }

Xml_E a_parent() { return a(L"..", L"../"); }

}  // namespace HtmOut
