// Files as the library reads and writes them, and the library's own folder. Paths are strings
// as hosts give them. Linux: bytes, opened as they are. Windows: UTF-8 when the text is valid
// UTF-8 (ASCII is both; the library's own folder comes as UTF-8), else the ANSI code page that
// Windows hosts pass; opened through the wide-character calls, so a folder named in Arabic works
// whatever the system's code page is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kvs::platform {

// The folder of the library file itself, with a trailing separator.
std::string LibraryFolder();

// The path as the standard library opens it (std::ifstream, std::filesystem).
std::filesystem::path NativePath(const std::string& path);

class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A regular file for reading; false when it cannot be opened or is no regular file.
  bool OpenRead(const std::string& path);
  // A regular file for appending, created when missing (`created` tells); false when it cannot
  // be opened or is no regular file.
  bool OpenAppend(const std::string& path, bool& created);
  bool Close();  // false when the data could not be written out
  uint64_t Size() const;
  // Exactly n bytes at offset; false on a short read or an error.
  bool ReadAt(uint64_t offset, uint8_t* out, std::size_t n) const;
  // All n bytes at the end of the file.
  bool Append(const uint8_t* data, std::size_t n);

  struct Native;

 private:
  std::unique_ptr<Native> _native;
};

bool RemoveFile(const std::string& path);
// Cuts a file back to `size` bytes.
bool TruncateFile(const std::string& path, uint64_t size);

}  // namespace kvs::platform
