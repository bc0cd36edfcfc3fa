#include "index/index_page.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path.h"
#include "base/progress.h"
#include "index/folder_list.h"
#include "index/htmout.h"
#include "index/xml_element.h"
#include "platform/os_text.h"
#include "platform/separator.h"

namespace {

// `folder` is `top` itself or lies below it, by name.
bool Is_within(const wstring& folder, const wstring& top) {
  const wstring topFolder = Path_AddLastSP(top, platform::kPathSeparator);
  return Path_AddLastSP(folder, platform::kPathSeparator).starts_with(topFolder);
}

// The link to one entry; a folder's text and target end in "/".
Xml_E Link_of(const wstring& entry, bool isFolder) {
  return isFolder ? HtmOut::a(Path_GetName(Path_DelLastSP(entry)) + L"/") : HtmOut::a(Path_GetName(entry));
}

// The page's tree: the head, then the body with the parent link, a rule,
// `folderLinks`, a rule and `pageLinks` (unnamed groups, which dissolve into
// the body, or marks in their places).
Xml_E Page_tree(const wstring& fold, Xml_E folderLinks, Xml_E pageLinks) {
  Xml_E html = HtmOut::html();
  Xml_E head(L"head");
  head.AddChild(HtmOut::charset_UTF_8());
  head.AddChild(HtmOut::meta_viewport());
  // A request path ending in "/" has no last component, hence no title.
  head.AddChild(HtmOut::title(Path_GetTitle(fold)));
  head.AddChild(HtmOut::comment());
  html.AddChild(std::move(head));
  Xml_E body(L"body");
  body.AddChild(HtmOut::a_parent());
  body.AddChild(HtmOut::hr());
  body.AddChild(std::move(folderLinks));
  body.AddChild(HtmOut::hr());
  body.AddChild(std::move(pageLinks));
  html.AddChild(std::move(body));
  return html;
}

// The page of `fold`, listing `entries` (full paths, as EnumFiles gives them,
// or names, as EnumNames_MSC does: the page takes only the last component).
Xml_E Index_page(const wstring& fold, std::vector<wstring> entries) {
  std::vector<wstring> folders;
  std::vector<wstring> pages;
  ExtractFoldersAndFiles(std::move(entries), L"*.htm*", folders, pages);
  // Each name is let go as soon as its link is made, so the listing shrinks
  // as the tree grows.
  const auto links = [](std::vector<wstring>& names, bool areFolders) {
    Xml_E group(L"");
    for (wstring& name : names) {
      group.AddChild(Link_of(name, areFolders));
      group.AddChild(HtmOut::br());
      wstring().swap(name);
    }
    std::vector<wstring>().swap(names);
    return group;
  };
  Xml_E folderLinks = links(folders, true);
  Xml_E pageLinks = links(pages, false);
  return Page_tree(fold, std::move(folderLinks), std::move(pageLinks));
}

// The markup of a link around its target and its text, read off a link the
// writer makes with a mark in the place of each, so that a link can be
// written straight from a name's bytes.
struct LinkFrame {
  string open;    // up to the target
  string middle;  // from the target to the text
  string close;   // after the text
};

LinkFrame Link_frame() {
  // A private-use character, which no markup of the writer's holds.
  const wstring mark(1, static_cast<wchar_t>(0xE000));
  const string textMark = platform::OsText_Encode(mark);
  string refMark;
  HtmOut::Url_encode_path_bytes(textMark, refMark);
  const string link = HtmOut::a(mark, mark).ToUTF8();
  const std::size_t refAt = link.find(refMark);
  const std::size_t textAt = link.find(textMark, refAt + refMark.size());
  return {link.substr(0, refAt), link.substr(refAt + refMark.size(), textAt - refAt - refMark.size()),
          link.substr(textAt + textMark.size())};
}

// Appends the link to one entry given as the system's bytes (a folder's
// ending in the separator): what Link_of(OsText_Decode(entry), isFolder)
// writes. A name without '\\' is its own last component, so its target and
// text are the entry itself, and it is written from the bytes.
void Append_link(string& out, const LinkFrame& frame, const string& entry, bool isFolder, string& scratch) {
  if (entry.find('\\') != string::npos) {
    out += Link_of(platform::OsText_Decode(entry), isFolder).ToUTF8();
    return;
  }
  out += frame.open;
  scratch.clear();
  HtmOut::Url_encode_path_bytes(entry, scratch);
  Xml_AppendEscapedBytes(out, scratch, XmlEscape::AttributeValue);
  out += frame.middle;
  Xml_AppendEscapedBytes(out, entry, XmlEscape::Text);
  out += frame.close;
}

// Takes the bytes made so far and empties the text; false when they could
// not be taken.
using PageFlush = std::function<bool(string&)>;

// The same page as Index_page(fold, entries).ToUTF8(), for `entries` given
// as the system's bytes, but with the links written one at a time instead
// of held as a tree: the page of 100,000 entries never holds 200,000
// elements at once. The tree is made with a mark where each run of links
// goes, and written; the runs are written in the marks' places. The text is
// made in `out`, handed to `flush` whenever it holds `piece` bytes or more
// (the last bytes stay in `out`); false, with the rest not made, as soon as
// `flush` fails.
bool Index_page_UTF8(const wstring& fold, std::vector<string> entries, std::size_t piece, string& out,
                     const PageFlush& flush) {
  std::vector<string> folders;
  std::vector<string> pages;
  ExtractFoldersAndFiles(std::move(entries), L"*.htm*", folders, pages);
  // Names a writer never makes otherwise: markup from a name is escaped.
  const Xml_E folderMark(L"foldweb-folder-links");
  const Xml_E pageMark(L"foldweb-page-links");
  const string page = Page_tree(fold, folderMark, pageMark).ToUTF8();

  // The marks come after the head, whose comment is not escaped.
  const std::size_t bodyAt = page.find("<body\t>");
  const string folderMarkup = folderMark.ToUTF8();
  const string pageMarkup = pageMark.ToUTF8();
  const std::size_t folderAt = page.find(folderMarkup, bodyAt);
  const std::size_t pageAt = page.find(pageMarkup, folderAt);
  const string br = HtmOut::br().ToUTF8();
  const LinkFrame frame = Link_frame();

  // The body's children are joined as the writer joins them, with its
  // progress display.
  MessageCon progress(L"::String_Join ...", static_cast<std::uint32_t>(2 * (folders.size() + pages.size()) + 3));
  for (int i = 0; i < 3; ++i) progress.SetBarInc();
  // Room for the page as it is for names in ASCII (the name twice, the
  // markup around it), so the text does not grow by copying itself over;
  // written in pieces, room for one piece and a link past it.
  std::size_t room = page.size();
  for (const std::vector<string>* names : {&folders, &pages}) {
    for (const string& name : *names)
      room += 2 * name.size() + frame.open.size() + frame.middle.size() + frame.close.size() + br.size() + 2;
  }
  out.clear();
  out.reserve(piece < room ? std::min(room, piece + 64 * 1024) : room);
  string scratch;
  bool taken = true;
  // Each run takes its mark's place; an empty one takes its tab along.
  const auto write_links = [&](std::vector<string>& names, bool areFolders) {
    if (names.empty()) {
      out.pop_back();
      return;
    }
    for (std::size_t i = 0; i < names.size() && taken; ++i) {
      // As the names were sorted out: their bytes lie in the order the
      // folder was read, so those a few ahead are asked for now.
      if (i + 8 < names.size()) {
        for (std::size_t k = 0; k < names[i + 8].size(); k += 64) __builtin_prefetch(names[i + 8].data() + k);
      }
      if (i > 0) out += '\t';
      Append_link(out, frame, names[i], areFolders, scratch);
      string().swap(names[i]);
      progress.SetBarInc();
      out += '\t';
      out += br;
      progress.SetBarInc();
      // Cut only after a whole link: the markup between the runs comes
      // after any cut, so the tab an empty run takes back is still here.
      if (out.size() >= piece) taken = flush(out);
    }
    std::vector<string>().swap(names);
  };
  out.append(page, 0, folderAt);
  write_links(folders, true);
  if (taken) {
    out.append(page, folderAt + folderMarkup.size(), pageAt - folderAt - folderMarkup.size());
    write_links(pages, false);
  }
  if (taken) out.append(page, pageAt + pageMarkup.size(), string::npos);
  progress.Reset();
  return taken;
}

// What Make_index(fold, top) lists: nothing when the folder it would list is
// not `top` or inside it by name, or is reached through a link out of `top`
// that leads where not everyone may read.
std::vector<wstring> Listing_within(const wstring& fold, const wstring& top) {
  // The folder is found once and that folder is read, so it cannot change
  // between the check and the listing.
  const wstring folder = Folder_OfPath(fold.c_str());
  if (!Is_within(folder, top)) return {};
  return EnumNames_Served(folder, top);
}

// The same listing as the system's bytes, for the page written as UTF-8.
std::vector<string> Listing_bytes_within(const wstring& fold, const wstring& top) {
  const wstring folder = Folder_OfPath(fold.c_str());
  if (!Is_within(folder, top)) return {};
  return EnumNames_ServedBytes(folder, top);
}

}  // namespace

wstring Make_index(const wstring& fold) { return HT_Make_index_content(fold); }

wstring Make_index(const wstring& fold, const wstring& top) {
  return Index_page(fold, Listing_within(fold, top)).ToText();
}

string Make_index_UTF8(const wstring& fold, const wstring& top) {
  string out;
  Index_page_UTF8(fold, Listing_bytes_within(fold, top), string::npos, out, [](string&) { return true; });
  return out;
}

bool Make_index_UTF8(const wstring& fold, const wstring& top, std::size_t piece,
                     const std::function<bool(std::string_view)>& write) {
  string out;
  const auto flush = [&write](string& bytes) {
    const bool taken = write(bytes);
    bytes.clear();
    return taken;
  };
  return Index_page_UTF8(fold, Listing_bytes_within(fold, top), piece, out, flush) && flush(out);
}

wstring HT_Make_index_content(const wstring& fold) {
  // Both listings come from one reading of the folder: reading a large
  // folder is most of an answer's cost.
  return Index_page(fold, EnumFiles(fold.c_str(), true)).ToText();
}
