/*
 * Gives each test a private font folder and a progress recorder. The constructor unloads the
 * library, clears recorded progress, makes a new empty temporary folder and loads a SYSTEM.CFG
 * that names it. The destructor unloads the library again and deletes the folder.
 */
#include "font_folder.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "uScaleDllExport.h"

namespace fs = std::filesystem;

namespace kvsim {

std::vector<ProgressCall> g_progress;

void KVS_STDCALL RecordProgress(const char* text, int32_t index, int32_t total) {
  // A null text is kept as an empty string, so the recorder never builds a string from null.
  g_progress.push_back({text ? text : "", index, total});
}

FontFolder::FontFolder() {
  kvs::UnloadLibrary();
  g_progress.clear();
  // The process id plus a per-process counter keeps folders apart across parallel test processes
  // and across several objects in one process, e.g. kvs_fonts_4242_3.
  static std::atomic<int> serial{0};
  _dir = fs::temp_directory_path() /
         ("kvs_fonts_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
  fs::remove_all(_dir);
  fs::create_directories(_dir);
  Settings("");
}

FontFolder::~FontFolder() {
  kvs::UnloadLibrary();
  std::error_code ec;
  fs::remove_all(_dir, ec);
}

void FontFolder::Settings(const std::string& more, const std::string& folder) const {
  const fs::path cfg = _dir / "SYSTEM.CFG";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before it is loaded.
  std::ofstream(cfg) << "[Setting]\nFontFolder=" << (folder.empty() ? _dir.string() : folder)
                     << "\n" << more;
  kvscaleLoadIniFile(cfg.c_str());
}

void FontFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(_dir / name, std::ios::binary) << bytes;
}

void FontFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(_dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> FontFolder::Read(const std::string& name) const {
  std::ifstream in(_dir / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kvsim
