// Connection family: settings file, connect, disconnect, scale type, transfer break.
#include <cstring>
#include <string>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// The retry interval used while the connect request runs; kDefaultIntervalMs replaces it once the
// request is done.
constexpr int kConnectIntervalMs = 1200;
constexpr int kDefaultIntervalMs = 2000;

TMode ModeOf(int32_t mode) {
  // Any mode other than 0 and 1 selects the serial transport.
  if (mode == 0) return TMode::tmUdpIp;
  if (mode == 1) return TMode::tmTCPIP;
  return TMode::tmCOM;
}

}  // namespace

namespace kvs {

bool ConnectRequest(TKVScaleComm& link) {
  const auto cfg = GetConfig();
  // The handshake carries the link number, the configured flag and the two handshake keys.
  return link.Connect(kLinkNumber, cfg->IsJMCom(), GetHandshakeKeyA(), GetHandshakeKeyB());
}

std::shared_ptr<TKVScaleComm> LinkForConnect() {
  auto link = CurrentLink();
  // An existing link is reused; a new one is made and stored only when there is none.
  if (!link) {
    link = std::make_shared<TKVScaleComm>(GetConfig()->IsOnlyUseKV1());
    SetLink(link);
  }
  // Both the abort and the break flags are cleared. A break left over from an earlier transfer
  // would otherwise make every exchange fail at once.
  link->ClearAbort();
  link->SetIsBreak(false);
  return link;
}

bool OpenAndConnect(TKVScaleComm& link, const std::string& address, int32_t mode,
                    int32_t* connected) {
  link.SetMode(ModeOf(mode));
  // connected is set to 1 before anything is tried and is not changed on failure.
  if (connected) *connected = 1;
  link.SetBaudRate(BaudRateToIndex(mode));
  link.SetCommName(address);
  // A link reused for another kind of transport lets the old one go (a serial port left
  // open would stay locked against every other program).
  link.CloseOtherTransports();
  // The transport is opened only after the mode, baud rate and name are set and the other
  // transports are closed.
  link.OpenComm(true, address, kScalePort);
  link.SetRetryInterval(kConnectIntervalMs);
  return ConnectRequest(link);
}

}  // namespace kvs

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleLoadIniFile(const char* path) {
  return Guarded(int32_t{0}, [&] {
    LoadConfigFile(path ? std::string(path) : std::string());
    return int32_t{0};
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleConnect(const char* address, int32_t mode,
                                              int32_t* connected) {
  return Guarded(int32_t{-3}, [&]() -> int32_t {
    TransferGuard guard;
    // Without the transfer guard nothing is touched and -4 is returned.
    if (!guard) return -4;
    const auto link = LinkForConnect();
    try {
      const bool ok = OpenAndConnect(*link, address ? address : "", mode, connected);
      // On failure only a serial link is closed and freed. A network link is kept and gets the
      // default interval, while -1 is still returned.
      if (!ok && link->Mode() == TMode::tmCOM) {
        link->OpenComm(false, "", kScalePort);
        FreeLink();
        return -1;
      }
      link->SetRetryInterval(kDefaultIntervalMs);
      return ok ? 0 : -1;
    } catch (...) {
      FreeLink();
      return -3;
    }
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDisConnect(int32_t /*reserved*/) {
  // Always returns 0, whatever the scale or the port did.
  return LinkExport([](TKVScaleComm& link) {
    link.SetIsBreak(false);  // a disconnect is not a transfer: the scale is told in any case
    try {
      link.DisConnect(kLinkNumber);  // whether the scale answered changes nothing here
    } catch (...) {
    }
    try {
      link.OpenComm(false, "", kScalePort);
    } catch (...) {
    }
    FreeLink();
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleGetScaleType(int32_t /*reserved*/, uint8_t* outText,
                                                   int32_t maxLen) {
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    const auto link = CurrentLink();
    if (!link) return -1;
    // A null buffer is refused only when maxLen says it would be written.
    if (!outText && maxLen > 0) return -1;
    nlohmann::ordered_json j;
    j["Protocol"] = static_cast<int>(link->SCale_Protocol());
    std::string text = JsonToHostText(j);
    // Two zero bytes are appended. A maxLen shorter than the text gets a copy without them, and a
    // maxLen of 0 or less copies nothing but still returns 0.
    text.push_back('\0');
    text.push_back('\0');
    const std::size_t n = maxLen > 0 ? std::min<std::size_t>(text.size(), static_cast<std::size_t>(maxLen)) : 0;
    if (n > 0) std::memcpy(outText, text.data(), n);
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleSetTransBreak(int32_t /*reserved*/) {
  return Guarded(int32_t{-1}, []() -> int32_t {
    const auto link = CurrentLink();
    if (!link) return -1;
    // The flag stays set until LinkForConnect or a disconnect clears it, so every exchange fails
    // until then.
    link->SetIsBreak(true);
    link->Abort();
    return 0;
  });
}

}  // extern "C"
