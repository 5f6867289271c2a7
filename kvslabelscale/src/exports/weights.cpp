// Weight family: the UDP listener for the weights that scales broadcast, and the current weight
// of the connected scale.
#include <algorithm>
#include <cctype>
#include <string>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadText.h"
#include "uKvUdpServer.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

constexpr std::size_t kWeightTextLen = 16;
constexpr std::size_t kWeightTextAtPV1 = 29;  // in the reply data (reply packet byte 32)

// The weight in the scale's reply text: characters 8..15 written backwards (the scale sends the
// digits least significant first); a '-' from the third character of the reversed text on
// marks a negative weight and ends the number.
double WeightOfReplyText(std::string_view text) {
  std::string digits(text.substr(7, 8));
  std::reverse(digits.begin(), digits.end());
  const auto minus = digits.find('-');
  if (minus != std::string::npos && minus >= 2) {
    digits.resize(minus);
    digits.insert(digits.begin(), '-');
  }
  double w = 0.0;
  return ReadWeightText(digits, w) ? w : 0.0;
}

bool BeginsWithWei(std::string_view text) {
  static constexpr std::string_view kWei = "{wei";
  for (std::size_t i = 0; i < kWei.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kWei[i]) return false;
  return true;
}

}  // namespace

extern "C" {

KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleStartGetWeightbyNet(TWeightCallBackProc callback) {
  return Guarded(KVS_BOOL{0}, [&] { return StartWeightListener(callback) ? KVS_BOOL{1} : KVS_BOOL{0}; });
}

KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleStopGetWeightbyNet(void) {
  return Guarded(KVS_BOOL{1}, [] {
    StopWeightListener();
    return KVS_BOOL{1};
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleGetPluWeight(int32_t /*reserved*/, double* weight) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (!weight) return -1;
    *weight = 0.0;
    link.Buffer.fill(0);
    const std::array<uint8_t, 256> zero{};
    const bool pv2 = link.SCale_Protocol() == spoKALVOR_PV2;
    const bool ok = pv2 ? link.UploadDataBuffEx(heads::WeightPV2, zero, true, spoKALVOR_PV2)
                        : link.UploadDataBuffEx(heads::WeightPV1, zero, true, spoKALVOR_PV1);
    if (!ok) return -1;
    const std::string_view text(reinterpret_cast<const char*>(link.Buffer.data()) +
                                    (pv2 ? 0 : kWeightTextAtPV1),
                                kWeightTextLen);
    if (!BeginsWithWei(text)) return -1;
    *weight = WeightOfReplyText(text);
    return 0;
  });
}

}  // extern "C"
