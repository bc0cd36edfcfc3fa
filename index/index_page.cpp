#include "index/index_page.h"

#include <utility>
#include <vector>

#include "base/path.h"
#include "index/folder_list.h"
#include "index/htmout.h"
#include "index/xml_element.h"
#include "platform/separator.h"

namespace {

// `folder` is `top` itself or lies below it, by name.
bool Is_within(const wstring& folder, const wstring& top) {
  const wstring topFolder = Path_AddLastSP(top, platform::kPathSeparator);
  return Path_AddLastSP(folder, platform::kPathSeparator).starts_with(topFolder);
}

// The page of `fold`, listing `entries` (full paths, as EnumFiles gives them).
Xml_E Index_page(const wstring& fold, std::vector<wstring> entries) {
  std::vector<wstring> folders;
  std::vector<wstring> pages;
  ExtractFoldersAndFiles(std::move(entries), L"*.htm*", folders, pages);
  // A request path ending in "/" has no last component, hence no title.
  const wstring titleText = Path_GetTitle(fold);

  Xml_E html = HtmOut::html();
  Xml_E head(L"head");
  head.AddChild(HtmOut::charset_UTF_8());
  head.AddChild(HtmOut::meta_viewport());
  head.AddChild(HtmOut::title(titleText));
  head.AddChild(HtmOut::comment());
  html.AddChild(std::move(head));

  Xml_E body(L"body");
  body.AddChild(HtmOut::a_parent());
  body.AddChild(HtmOut::hr());
  // Each name is let go as soon as its link is made, so the listing shrinks
  // as the tree grows.
  for (wstring& folder : folders) {
    body.AddChild(HtmOut::a(Path_GetName(Path_DelLastSP(folder)) + L"/"));
    body.AddChild(HtmOut::br());
    wstring().swap(folder);
  }
  std::vector<wstring>().swap(folders);
  body.AddChild(HtmOut::hr());
  for (wstring& page : pages) {
    body.AddChild(HtmOut::a(Path_GetName(page)));
    body.AddChild(HtmOut::br());
    wstring().swap(page);
  }
  std::vector<wstring>().swap(pages);
  html.AddChild(std::move(body));
  return html;
}

// What Make_index(fold, top) lists: nothing when the folder it would list is
// not `top` or inside it.
std::vector<wstring> Listing_within(const wstring& fold, const wstring& top) {
  // The folder is found once and that folder is read, so it cannot change
  // between the check and the listing.
  const wstring folder = Folder_OfPath(fold.c_str());
  if (!Is_within(folder, top)) return {};
  return EnumFiles_MSC(folder, true);
}

}  // namespace

wstring Make_index(const wstring& fold) { return HT_Make_index_content(fold); }

wstring Make_index(const wstring& fold, const wstring& top) {
  return Index_page(fold, Listing_within(fold, top)).ToText();
}

string Make_index_UTF8(const wstring& fold, const wstring& top) {
  return Index_page(fold, Listing_within(fold, top)).ToUTF8();
}

wstring HT_Make_index_content(const wstring& fold) {
  // Both listings come from one reading of the folder: reading a large
  // folder is most of an answer's cost.
  return Index_page(fold, EnumFiles(fold.c_str(), true)).ToText();
}
