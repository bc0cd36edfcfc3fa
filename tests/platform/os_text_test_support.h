#pragma once
#include <initializer_list>
#include <string>

namespace os_text_test {

// Wide text made of these code units, each taken as it is.
inline std::wstring Units(std::initializer_list<unsigned> values) {
  std::wstring out;
  for (unsigned v : values) out += static_cast<wchar_t>(v);
  return out;
}

}  // namespace os_text_test
