// The library's settings, read from an INI file (SYSTEM.CFG in the current folder by default,
// or the file a host names with kvscaleLoadIniFile). One object is shared by every export.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kvs {

// A Windows-style INI reader: sections and keys match without regard to letter case, values
// are the raw 8-bit text after '=' with surrounding blanks (and one pair of quotes) removed.
class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(const std::string& fileName);
  // A missing or unreadable file leaves the reader empty.
  void Load(const std::string& fileName);
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // A value that is not an integer (decimal, or hexadecimal with "0x" or "$") gives def.
  long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> _sections;  // lower-case names
};

class TConfig {
 public:
  explicit TConfig(const std::string& FileName);
  void LoadSettings(const std::string& FileName);

  const std::string& Nation() const { return FNation; }
  bool isUseMessage2() const { return FisUseMessage2; }
  int DecimalDigits() const { return FDecimalDigits; }
  bool isShowRecomdays() const { return FisShowRecomdays; }
  bool isShowIce() const { return FisShowIce; }
  int LfcodeLen() const { return FLfcodeLen; }
  const std::string& Area() const { return FArea; }
  bool IsShowPackPrice() const { return FIsShowPackPrice; }
  bool IsShowNgTolerance() const { return FIsShowNgTolerance; }
  const std::string& CompanyID() const { return FCompanyID; }
  bool isShowDisDecPoint() const { return FisShowDisDecPoint; }
  bool isPluSeparator() const { return FisPluSeparator; }
  const std::string& PluSeparator() const { return FPluSeparator; }  // system code page
  bool IsOnlyUseKV1() const { return FIsOnlyUseKV1; }
  void SetIsOnlyUseKV1(bool value) { FIsOnlyUseKV1 = value; }
  bool IsPrintWeightUnitPrice() const { return FIsPrintWeightUnitPrice; }
  bool IsDownloadPLUName2UKR() const { return FIsDownloadPLUName2UKR; }
  bool IsShowTickNo() const { return FIsShowTickNo; }
  int WeightRatio_500g() const { return FWeightRatio_500g; }
  bool isUseMessage3() const { return FisUseMessage3; }
  bool isUseAI() const { return FisUseAI; }
  bool isNewUseMessage2() const { return FisNewUseMessage2; }
  bool isUsePluName2() const { return FisUsePluName2; }
  int DeptLen() const { return FDeptLen; }
  bool IsJMCom() const { return FIsJMCom; }
  bool IsNewCardMsg() const { return FIsNewCardMsg; }
  bool IsExtendNewCusBar() const { return FIsExtendNewCusBar; }
  int CodeLen() const { return FcodeLen; }
  int PluNameLen() const { return FPluNameLen; }

  // The iconv name of the system's 8-bit code page ([Setting] CodePage, default CP1256).
  const std::string& CodePage() const { return FCodePage; }

  // The folder of the font files, code lists and rare-character list ([Setting] FontFolder),
  // with a trailing separator; the library's own folder unless set.
  std::string FontFolder() const;

  // The handshake key pair of the firm named by CompanyID ([Handshake] <firm>_SendKey and
  // <firm>_AnswerKey); empty for any firm that has no pair. Secrets: never logged.
  const std::string& HandshakeSendKey() const { return FHandshakeSendKey; }
  const std::string& HandshakeAnswerKey() const { return FHandshakeAnswerKey; }

 private:
  std::string FNation;
  bool FisUseMessage2 = false;
  int FDecimalDigits = 2;
  bool FisShowRecomdays = false;
  bool FisShowIce = false;
  int FLfcodeLen = 6;
  std::string FArea;
  bool FIsShowPackPrice = false;
  bool FIsShowNgTolerance = false;
  std::string FCompanyID;
  bool FisShowDisDecPoint = false;
  bool FisPluSeparator = false;
  std::string FPluSeparator;
  bool FIsOnlyUseKV1 = false;
  bool FIsPrintWeightUnitPrice = true;
  bool FIsDownloadPLUName2UKR = false;
  bool FIsShowTickNo = false;
  int FWeightRatio_500g = 1;
  bool FisUseMessage3 = false;
  bool FisUseAI = false;
  IniFile mini;
  bool FisNewUseMessage2 = false;
  bool FisUsePluName2 = false;
  int FDeptLen = 2;
  bool FIsJMCom = false;
  bool FIsNewCardMsg = false;
  bool FIsExtendNewCusBar = false;
  int FcodeLen = 10;
  int FPluNameLen = 36;
  std::string FCodePage;
  std::string FFontFolder;
  std::string FHandshakeSendKey;
  std::string FHandshakeAnswerKey;
};

// The settings in force, created from "SYSTEM.CFG" in the current folder on first use. The
// object handed out is never changed afterwards: a later load publishes a new one, so a
// transfer that runs while the host loads another file keeps consistent settings.
std::shared_ptr<const TConfig> GetConfig();

// Reads the named file (a second call reads the new file) and refreshes the weight tables.
void LoadConfigFile(const std::string& path);

// Drops the settings object (library unload; tests).
void FreeConfig();

// The handshake keys chosen by the firm in the settings (empty for other firms).
std::string GetHandshakeKeyA();
std::string GetHandshakeKeyB();

}  // namespace kvs
