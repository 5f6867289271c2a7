// UTF-8 and the UTF-16 of the Windows wide-character calls, for the Windows files of the
// platform layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kvs::platform {

inline std::wstring WideFrom(std::string_view text, UINT codePage = CP_UTF8) {
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(codePage, 0, text.data(), n, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), n, out.data(), size);
  return out;
}

inline std::string Utf8From(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace kvs::platform
