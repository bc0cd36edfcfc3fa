#pragma once
// How the system reads a name it is asked to open, where that differs from
// the name as written.

namespace platform {

struct NameRules {
  // Each name loses its trailing dots and spaces when a file is opened:
  // "page.html." and "page.html " open "page.html".
  bool drops_trailing_dots_and_spaces;
  // ':' starts the name of a stream inside a file ("page.html::$DATA"),
  // never part of a file's own name.
  bool colon_names_a_stream;
};

#ifdef _WIN32
inline constexpr NameRules kNameRules{true, true};
#else
inline constexpr NameRules kNameRules{false, false};
#endif

}  // namespace platform
