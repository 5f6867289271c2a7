/*
 * Parses an INI-style file into maps of lower-cased section and key names, so lookups ignore case,
 * and fills a TConfig from it with a default for each setting. One shared TConfig serves the
 * process. GetConfig builds it from SYSTEM.CFG on first use, LoadConfigFile swaps in a new one and
 * refreshes the weight tables, and FreeConfig drops it. Readers hold a shared_ptr, so a config in
 * use stays alive while another thread replaces it.
 */
#include "uConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/files.h"
#include "uGlobal.h"

namespace kvs {

namespace {

std::string Lower(std::string s) {
  // Each byte is cast to unsigned char first, so a byte above 127 never reaches std::tolower as a
  // negative value.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only ASCII letters change: the values are compared with ASCII names ("TAIWAN", "INDIA",
// "HOLBRIK"), and a byte above 127 is a character of the system code page that has no
// capital to become.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const auto b = s.find_first_not_of(blanks);
  // An empty or all-blank string gives an empty result.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

}  // namespace

IniFile::IniFile(const std::string& fileName) { Load(fileName); }

void IniFile::Load(const std::string& fileName) {
  // Cleared first, so a file that cannot be opened leaves no sections and every read returns its
  // default.
  _sections.clear();
  std::ifstream in(platform::NativePath(fileName), std::ios::binary);
  if (!in) return;
  std::string line;
  std::string section;
  bool first = true;
  while (std::getline(in, line)) {
    if (first) {
      // A UTF-8 byte-order mark written by an editor is not part of the first name.
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      first = false;
    }
    // Trim also removes the '\r' that getline leaves on lines ending in CRLF.
    const std::string t = Trim(line);
    // A ';' starts a comment only at the start of the trimmed line; after '=' it stays part of the
    // value.
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const auto close = t.find(']');
      // The name is the text between '[' and the first ']', or the rest of the line without one,
      // so "[ Setting ]" gives "setting". Keys before any header go into a section with an empty
      // name.
      section = Lower(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      // Registers the section even when no keys follow it.
      _sections[section];
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(t.substr(0, eq)));
    if (key.empty()) continue;
    std::string value = Trim(t.substr(eq + 1));
    // One pair of matching outer quotes is stripped: "'x'" gives x, while a lone quote stays.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    auto& keys = _sections[section];
    keys.emplace(key, value);  // the first occurrence of a key wins, as on Windows
  }
}

std::optional<std::string> IniFile::Value(const std::string& section,
                                          const std::string& key) const {
  const auto s = _sections.find(Lower(section));
  if (s == _sections.end()) return std::nullopt;
  const auto k = s->second.find(Lower(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  return Value(section, key).value_or(def);
}

// An optional sign comes first, then 0x, 0X or $ for hex. "-$1F" gives -31. An empty value, "0x",
// trailing characters such as "12abc", or overflow give def.
long long IniFile::ReadInteger(const std::string& section, const std::string& key,
                               long long def) const {
  const auto v = Value(section, key);
  if (!v || v->empty()) return def;
  std::string text = *v;
  bool negative = false;
  std::size_t pos = 0;
  if (text[pos] == '-' || text[pos] == '+') {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0) {
    base = 16;
    pos += 2;
  } else if (pos < text.size() && text[pos] == '$') {
    base = 16;
    pos += 1;
  }
  if (pos >= text.size()) return def;
  long long value = 0;
  const char* begin = text.data() + pos;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(begin, end, value, base);
  if (r.ec != std::errc() || r.ptr != end) return def;
  return negative ? -value : value;
}

// Any non-zero integer is true. Words such as "true" do not parse, so they yield the default.
bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

namespace {

int ClampInt(long long v) {
  // Out-of-range values saturate instead of wrapping: 5000000000 becomes 2147483647.
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

TConfig::TConfig(const std::string& FileName) { LoadSettings(FileName); }

std::string TConfig::FontFolder() const {
  if (FFontFolder.empty()) return GetDllPath();
  // A non-empty folder always ends in '/': "fonts" gives "fonts/".
  return FFontFolder.back() == '/' ? FFontFolder : FFontFolder + '/';
}

void TConfig::LoadSettings(const std::string& FileName) {
  mini.Load(FileName);
  FNation = mini.ReadString("Setting", "Nation", "CHINESE");
  FDecimalDigits = ClampInt(mini.ReadInteger("Setting", "DecimalDigits", 2));
  FisUseMessage2 = mini.ReadBool("Function", "isUseMessage2", false);
  FisShowRecomdays = mini.ReadBool("Function", "isShowRecomdays", false);
  FisShowIce = mini.ReadBool("Function", "isShowIce", false);
  FLfcodeLen = ClampInt(mini.ReadInteger("Setting", "LfcodeLen", 6));
  FPluNameLen = ClampInt(mini.ReadInteger("Setting", "PluNameLen", 36));
  FArea = UpperAscii(mini.ReadString("Setting", "Area", "CHINA"));
  FCompanyID = UpperAscii(mini.ReadString("Version", "CompanyID", ""));
  FIsShowPackPrice = mini.ReadBool("Function", "IsShowPackPrice", false);
  FIsShowNgTolerance = mini.ReadBool("Function", "IsShowNgTolerance", false);
  FisShowDisDecPoint = mini.ReadBool("Function", "isShowDisDecPoint", false);
  FisPluSeparator = mini.ReadBool("Function", "isPluSeparator", false);
  FIsOnlyUseKV1 = mini.ReadInteger("Function", "IsOnlyUseKV1", 0) != 0;
  // The file is read as 8-bit text in the system code page already; kept as its bytes.
  FPluSeparator = mini.ReadString("Function", "PluSeparator", "^");
  FIsShowTickNo = mini.ReadBool("Function", "IsShowTickNo", false);
  FIsDownloadPLUName2UKR = mini.ReadBool("Function", "IsDownloadPLUName2UKR", false);
  FIsPrintWeightUnitPrice = mini.ReadBool("Default", "Print weight unit of unit price", true);
  FWeightRatio_500g = ClampInt(mini.ReadInteger("Function", "WeightRatio_500g", 1));
  FisUseMessage3 = mini.ReadBool("Function", "isUseMessage3", false);
  FisUseAI = mini.ReadBool("Function", "isUseAI", false);
  FisNewUseMessage2 = mini.ReadBool("Function", "isNewUseMessage2", false);
  FisUsePluName2 = mini.ReadBool("Function", "isUsePluName2", false);
  FDeptLen = ClampInt(mini.ReadInteger("Function", "DeptLen", 2));
  FIsJMCom = mini.ReadBool("Function", "IsJMCom", false);
  FIsNewCardMsg = mini.ReadBool("Function", "IsNewCardMsg", false);
  FcodeLen = ClampInt(mini.ReadInteger("Function", "CodeLen", 10));
  FIsExtendNewCusBar = mini.ReadBool("Function", "IsExtendNewCusBar", false);

  FCodePage = mini.ReadString("Setting", "CodePage", "CP1256");
  // ReadString returns a present but empty value rather than the default, so this line restores
  // CP1256 for "CodePage=".
  if (FCodePage.empty()) FCodePage = "CP1256";
  FFontFolder = mini.ReadString("Setting", "FontFolder", "");

  // Cleared on every load, so a reload for another company id drops the previous keys. Keys are
  // read only for the two ids tested, under [Handshake] as the id plus "_SendKey" or "_AnswerKey".
  FHandshakeSendKey.clear();
  FHandshakeAnswerKey.clear();
  if (FCompanyID == "HOLBRIK" || FCompanyID == "TORVE") {
    FHandshakeSendKey = mini.ReadString("Handshake", FCompanyID + "_SendKey", "");
    FHandshakeAnswerKey = mini.ReadString("Handshake", FCompanyID + "_AnswerKey", "");
  }
}

namespace {

std::mutex g_configMutex;
std::shared_ptr<const TConfig> g_config;

}  // namespace

std::shared_ptr<const TConfig> GetConfig() {
  std::lock_guard lock(g_configMutex);
  // Built under the mutex, so concurrent first calls create a single config.
  if (!g_config) g_config = std::make_shared<const TConfig>("SYSTEM.CFG");
  return g_config;
}

void LoadConfigFile(const std::string& path) {
  // The file is parsed outside the lock, so readers are not held up. RefreshWeightTables runs
  // after the swap, also outside the lock.
  auto fresh = std::make_shared<const TConfig>(path);
  {
    std::lock_guard lock(g_configMutex);
    g_config = fresh;
  }
  RefreshWeightTables(fresh->WeightRatio_500g());
}

void FreeConfig() {
  std::shared_ptr<const TConfig> old;
  {
    std::lock_guard lock(g_configMutex);
    // The last reference moves into `old`, so the TConfig is destroyed after the lock is released.
    // The next GetConfig reads SYSTEM.CFG again.
    old.swap(g_config);
  }
}

// Each call reads the current config, so keys follow the latest LoadConfigFile.
std::string GetHandshakeKeyA() { return GetConfig()->HandshakeSendKey(); }
std::string GetHandshakeKeyB() { return GetConfig()->HandshakeAnswerKey(); }

}  // namespace kvs
