#pragma once
// The index page answered to every request that names no existing file: the
// folder's parent, its sub-folders, then its HTML pages, as one line of
// tab-separated markup with the build comment in its head.
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/types.h"

// The index page for the local path `fold` of a request that names no file:
// the folder `fold` names, or the folder part of a path that is no folder.
// A folder that cannot be read gives empty lists. Never fails.
wstring Make_index(const wstring& fold);
// The same page, but listing nothing when the folder it would list is not
// `top` or inside it: a served folder renamed or removed while it is served
// would otherwise stand for its parent. Links out of `top` are listed only
// where every local user could read what they lead to (see
// platform/files_served.h).
wstring Make_index(const wstring& fold, const wstring& top);

// The page Make_index(fold, top) makes, as the UTF-8 bytes a file of it
// holds, made without the wide text in between.
string Make_index_UTF8(const wstring& fold, const wstring& top);
// The same bytes handed to `write` in pieces of about `piece` bytes as they
// are made, so a page of 30 MB is never held whole. False as soon as
// `write` fails; the rest of the page is then not made.
bool Make_index_UTF8(const wstring& fold, const wstring& top, std::size_t piece,
                     const std::function<bool(std::string_view)>& write);

// The page text Make_index returns.
wstring HT_Make_index_content(const wstring& fold);
