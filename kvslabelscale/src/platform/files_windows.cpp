// Files through the wide-character calls, so that any folder name works whatever the system's
// code page is.
#include <windows.h>

#include "platform/files.h"
#include "platform/wide_text_windows.h"

namespace kvs::platform {

namespace {

// Strict UTF-8 decoding decides the encoding. An empty string also gives 0 here, so it is treated
// as not UTF-8.
bool ValidUtf8(const std::string& s) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                             nullptr, 0) > 0;
}

std::wstring Wide(const std::string& path) {
  // Paths that are valid UTF-8 are read as UTF-8 and any others in the ANSI code page; plain ASCII
  // reads the same both ways.
  return WideFrom(path, ValidUtf8(path) ? CP_UTF8 : CP_ACP);
}

}  // namespace

std::string LibraryFolder() {
  HMODULE self = nullptr;
  // Finds the module that contains this function without changing its reference count, so no
  // matching FreeLibrary is needed.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&LibraryFolder), &self))
    return ".\\";
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the full buffer size when it cut the name, so n below the size
    // means the whole name fit.
    const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a long path: the name was cut
  }
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return ".\\";
  // The result keeps the trailing separator and is UTF-8 whatever the system code page is.
  return Utf8From(std::wstring_view(path).substr(0, slash + 1));
}

std::filesystem::path NativePath(const std::string& path) {
  return std::filesystem::path(Wide(path));
}

struct File::Native {
  HANDLE h = INVALID_HANDLE_VALUE;
};

File::File() : _native(std::make_unique<Native>()) {}

File::~File() { Close(); }

namespace {

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition) {
  // An empty path is refused before any system call.
  if (path.empty()) return INVALID_HANDLE_VALUE;
  // Read and write sharing let other handles open the same file while this one is open.
  return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A file on a disk (not a device, a pipe or a console).
bool IsRegular(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

}  // namespace

bool File::OpenRead(const std::string& path) {
  Close();
  _native->h = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
  if (_native->h != INVALID_HANDLE_VALUE && IsRegular(_native->h)) return true;
  Close();
  return false;
}

bool File::OpenAppend(const std::string& path, bool& created) {
  Close();
  created = false;
  // FILE_APPEND_DATA without other write access makes every write land at the current end of the
  // file.
  HANDLE h = OpenHandle(path, FILE_APPEND_DATA, OPEN_EXISTING);
  // The file is created only when it is missing. CREATE_NEW fails if another creator got there
  // first, so created is true only when this call made the file.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    h = OpenHandle(path, FILE_APPEND_DATA, CREATE_NEW);
    created = h != INVALID_HANDLE_VALUE;
  }
  _native->h = h;
  if (h != INVALID_HANDLE_VALUE && IsRegular(h)) return true;
  Close();
  return false;
}

bool File::Close() {
  const HANDLE h = _native->h;
  _native->h = INVALID_HANDLE_VALUE;
  // Closing a File that is already closed succeeds, which lets the destructor and every open call
  // Close unconditionally.
  return h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
}

uint64_t File::Size() const {
  LARGE_INTEGER size{};
  if (_native->h == INVALID_HANDLE_VALUE || !GetFileSizeEx(_native->h, &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

bool File::ReadAt(uint64_t offset, uint8_t* out, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    const uint64_t pos = offset + done;
    // The 64-bit offset is split into the low and high halves that OVERLAPPED carries, so each
    // read starts at an explicit position.
    at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD got = 0;
    // Each request is capped at 2^30 bytes so it fits a DWORD, and the loop reads the remainder.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
    // A read that returns 0 bytes means end of file came before n bytes, so it fails.
    if (!ReadFile(_native->h, out + done, want, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

bool File::Append(const uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
    // A write that reports 0 bytes is treated as failure, so the loop cannot spin forever.
    if (!WriteFile(_native->h, data + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool TruncateFile(const std::string& path, uint64_t size) {
  // Opens its own handle, moves to the given size and sets the end of file there. The handle is
  // closed whether or not that worked.
  HANDLE h = OpenHandle(path, GENERIC_WRITE, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  return ok;
}

}  // namespace kvs::platform
