#pragma once
// Listing one folder, not recursively: every entry as a full path (the
// folder, the system's separator, the name; a sub-folder's entry ends in the
// separator, a file's does not), picking the sub-folders or the files whose
// names match a wildcard pattern, and telling whether a folder is empty.
// Entries keep the order of the platform's enumeration. A folder that cannot
// be read lists nothing; nothing is reported.
#include <vector>

#include "base/types.h"

// The entries of the folder `path`; "." and ".." only when `skipDot` is
// false.
std::vector<wstring> EnumFiles_MSC(const wstring& path, bool skipDot);
// The same entries as names alone (a sub-folder's still ending in the
// separator), for what needs no more: a page of a large folder.
std::vector<wstring> EnumNames_MSC(const wstring& path, bool skipDot);
// The same names as the system's bytes (OsText_Encode of each): a listing of
// 100,000 long names for a page written as UTF-8 holds no wide copy of them.
std::vector<string> EnumNames_Bytes(const wstring& path, bool skipDot);
// The names of the folder `path` of the served folder `top` ("." and ".."
// left out) as EnumNames_Bytes gives them, without what a link out of `top`
// leads to that not every local user could read; nothing at all when the
// folder itself is reached that way.
std::vector<string> EnumNames_ServedBytes(const wstring& path, const wstring& top);
// The same names decoded.
std::vector<wstring> EnumNames_Served(const wstring& path, const wstring& top);
// True when the folder holds nothing besides "." and "..", or cannot be
// read.
bool Folder_IsEmpty_MSC(const wstring& path);

// These first find the folder: one trailing separator is dropped, and a path
// that is not an existing folder stands for its folder part (a file's
// folder, a missing folder's parent; "/" for a bare name).
std::vector<wstring> EnumFiles(const wchar_t* path_, bool skipDot);
bool Folder_IsEmpty(const wchar_t* path_);
// The folder those read for `path_`.
wstring Folder_OfPath(const wchar_t* path_);

// True when the last component of `filePath` matches `wildName_`, letter
// case aside. '*' is any run of characters; nothing else is special. A
// pattern without '*' matches the names that begin and end with it.
bool ExtractFiles_match(const wstring& filePath, const wstring& wildName_);

// The file entries (never folders) that match, in their order.
std::vector<wstring> ExtractFiles(const std::vector<wstring>& foundFiles, const wstring& wildName);
// The folder entries, in their order.
std::vector<wstring> ExtractFolders(const std::vector<wstring>& foundFiles);

// Both at once, moved out of `foundFiles`, which is left empty: a listing of
// 100,000 entries is not held twice. The progress display is ExtractFiles'.
void ExtractFoldersAndFiles(std::vector<wstring>&& foundFiles, const wstring& wildName,
                            std::vector<wstring>& folders, std::vector<wstring>& files);

// The same for entries given as the system's bytes, with the same results.
void ExtractFoldersAndFiles(std::vector<string>&& foundFiles, const wstring& wildName,
                            std::vector<string>& folders, std::vector<string>& files);

// The matching files, and the sub-folders, of the folder found from `path`.
std::vector<wstring> EnumFiles(const wchar_t* path, const wstring& wildName);
std::vector<wstring> EnumFiles(const wchar_t* path, const wchar_t* wildName);
std::vector<wstring> EnumFolders(const wchar_t* path);
