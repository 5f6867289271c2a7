#pragma once
// What the font tests share: a folder of the test's own that the library takes as its font
// folder (through SYSTEM.CFG), and a recorder of the progress calls a generator or a download
// makes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kvslabelscale.h"

namespace kvsim {

struct ProgressCall {
  std::string text;
  int index;
  int total;
};
extern std::vector<ProgressCall> g_progress;
void KVS_STDCALL RecordProgress(const char* text, int32_t index, int32_t total);

// A fresh library (settings unloaded) whose font folder is a new empty folder of its own;
// removed again, with the library's state, when the object goes.
class FontFolder {
 public:
  FontFolder();
  ~FontFolder();
  FontFolder(const FontFolder&) = delete;
  FontFolder& operator=(const FontFolder&) = delete;
  const std::filesystem::path& path() const { return _dir; }
  // Writes SYSTEM.CFG with the font folder (`folder`, or this one) and `more` [Setting] lines,
  // and loads it.
  void Settings(const std::string& more, const std::string& folder = "") const;
  void Write(const std::string& name, const std::string& bytes) const;
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> Read(const std::string& name) const;

 private:
  std::filesystem::path _dir;
};

}  // namespace kvsim
