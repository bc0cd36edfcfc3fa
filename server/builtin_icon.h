#pragma once
// foldweb's own icon, drawn from its SVG when the program is built.
#include <string_view>

// The bytes of an .ico file holding the icon at 16 and 32 pixels.
std::string_view Builtin_icon();
