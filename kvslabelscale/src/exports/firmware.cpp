// Firmware family: replacing a scale's firmware with an image file over a link of its own
// (always protocol 1), lifting the scale's upgrade limit first, and reading the version.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ScaleComm.h"
#include "platform/files.h"
#include "kvslabelscale.h"
#include "uCmdHeadText.h"
#include "uGlobal.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

constexpr std::size_t kBlockSize = 256;
// The first blocks of an image belong to the scale's loader: read, counted, never sent.
constexpr int64_t kFirstSentBlock = 32;
// Block numbers travel as 16 bits: a larger image could not be addressed without overwriting
// its own beginning.
constexpr int64_t kMaxBlocks = 0x10000;
constexpr int kReconnectPauseMs = 2000;
constexpr int kDefaultIntervalMs = 2000;
// Where the image carries its version (8-digit packed BCD), as the version reply does.
constexpr std::size_t kImageVersionAt = 14;

enum UpgradeState : int32_t {
  StartError = 0,
  Upgrading = 1,
  BlockError = 2,
  CheckSumError = 3,
  Done = 4,
  Reconnecting = 8,
};

// The whole image, read before anything is sent: false when the file cannot be read, is not a
// regular file, is empty or too large to address.
bool ReadImage(const char* path, std::vector<uint8_t>& image) {
  image.clear();
  if (!path || !*path) return false;
  platform::File file;
  bool ok = file.OpenRead(path);
  const uint64_t size = ok ? file.Size() : 0;
  ok = ok && size > 0 && size <= static_cast<uint64_t>(kMaxBlocks) * kBlockSize;
  if (ok) {
    image.resize(static_cast<std::size_t>(size));
    // A short read is an error, or a file that shrank while it was read.
    ok = file.ReadAt(0, image.data(), image.size());
  }
  if (!ok) image.clear();
  return ok;
}

// Block i of the image as it is sent: 256 bytes, 0xFF where the file does not reach; a last
// block that the file does not fill ends in the two 0xFF marks the loader looks for.
void ImageBlock(const std::vector<uint8_t>& image, int64_t i, int64_t n, uint8_t* out) {
  std::memset(out, 0xFF, kBlockSize);
  const std::size_t from = static_cast<std::size_t>(i) * kBlockSize;
  const std::size_t len = std::min(kBlockSize, image.size() - from);
  std::memcpy(out, image.data() + from, len);
  if (i == n - 1 && image.size() % kBlockSize != 0) {
    out[254] = 0xFF;
    out[255] = 0xFF;
  }
}

// The image checksum: the 16-bit sum of every byte the scale receives (the blocks from 32 on,
// as sent).
uint16_t ImageCheckSum(const std::vector<uint8_t>& image, int64_t n) {
  uint32_t sum = 0;
  uint8_t block[kBlockSize];
  for (int64_t i = kFirstSentBlock; i < n; ++i) {
    ImageBlock(image, i, n, block);
    for (uint8_t b : block) sum += b;
  }
  return static_cast<uint16_t>(sum & 0xFFFF);
}

int32_t ImageVersion(const std::vector<uint8_t>& image) {
  if (image.size() < kImageVersionAt + 4) return 0;
  return static_cast<int32_t>(BcdToInt(image.data() + kImageVersionAt, 8));
}

class Progress {
 public:
  explicit Progress(TUpgradeCallBackProc callback) : _callback(callback) {}
  void operator()(const char* text, UpgradeState state, int64_t position, int64_t total) const {
    if (_callback)
      _callback(text, state, static_cast<int32_t>(position), static_cast<int32_t>(total));
  }

 private:
  TUpgradeCallBackProc _callback;
};

// Steps after the connect: upgrade mode, the blocks, the checksum. The link is connected.
int32_t SendImage(TKVScaleComm& link, const std::vector<uint8_t>& image, const Progress& progress,
                  const std::string& address) {
  if (!link.PrepareComm(0)) {
    progress("Send Start Command error!", StartError, 0, 0);
    return -1;
  }
  if (link.Mode() != TMode::tmTCPIP) {
    // A serial or UDP scale restarts its link when it enters upgrade mode: connect again.
    progress("DisConnect", Reconnecting, 0, 0);
    link.DisConnect(kLinkNumber);
    link.Pause(kReconnectPauseMs);
    if (!ConnectRequest(link)) return -1;
  }
  // The scale takes a second prepare before the blocks (on TCP right after the first).
  if (!link.PrepareComm(0)) {
    progress("Send Start Command error!", StartError, 0, 0);
    return -1;
  }
  const int64_t n = CeilDiv(static_cast<int64_t>(image.size()), kBlockSize);
  for (int64_t i = 0; i < n; ++i) {
    progress("upgrading...", Upgrading, i + 1, n);
    if (i < kFirstSentBlock) continue;
    link.Buffer.fill(0xFF);
    ImageBlock(image, i, n, link.Buffer.data());
    if (!link.DownloadDataOld(heads::Upgrade, static_cast<uint16_t>(i))) {
      progress("Upgrade error", BlockError, i, n);
      return -1;
    }
  }
  const uint16_t sum = ImageCheckSum(image, n);
  if (!link.SetUpgradeCheckSum(sum)) {
    // The scale did not take the image: that is the end of this upgrade, not a success.
    progress("SetCheckSum error", CheckSumError, n, n);
    return -1;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Upgrade Ok:V%04d  CheckSum:%04X", ImageVersion(image), sum);
  progress(text, Done, n, n);
  link.OpenComm(false, address, kScalePort);
  return 0;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpgradeFirmware(const char* fwPath, const char* address,
                                                      int32_t mode, int32_t* connected,
                                                      TUpgradeCallBackProc callback) {
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    std::vector<uint8_t> image;
    if (!ReadImage(fwPath, image)) return -2;
    TransferGuard guard;
    if (!guard) return -1;
    const auto link = LinkForConnect();
    BreakScope scope(*link);
    const bool wasOnlyKV1 = link->IsOnlyUseKV1();
    link->SetIsOnlyUseKV1(true);
    const std::string addr = address ? address : "";
    int32_t result = -1;
    bool linked = false;
    try {
      linked = OpenAndConnect(*link, addr, mode, connected);
    } catch (...) {
      linked = false;
    }
    if (!linked) {
      FreeLink();
      return -1;
    }
    try {
      result = SendImage(*link, image, Progress(callback), addr);
    } catch (...) {
      result = -1;
    }
    link->SetIsOnlyUseKV1(wasOnlyKV1);
    link->SetRetryInterval(kDefaultIntervalMs);
    return result;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpgradeFirmwareNotLimit(const char* fwPath,
                                                              const char* address, int32_t mode,
                                                              int32_t* connected,
                                                              TUpgradeCallBackProc callback) {
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    {
      // Nothing is sent for an image that could not be used.
      std::vector<uint8_t> image;
      if (!ReadImage(fwPath, image)) return -2;
    }
    const int32_t r = kvscaleConnect(address, mode, connected);
    if (r != 0) return r;
    const int32_t lifted = LinkExport([](TKVScaleComm& link) -> int32_t {
      TData request{};
      std::memcpy(request.data(), heads::UpgradeLimit.data(), heads::UpgradeLimit.size());
      request[3] = static_cast<uint8_t>(heads::UpgradeLimitGuard & 0xFF);
      request[4] = static_cast<uint8_t>(heads::UpgradeLimitGuard >> 8);
      request[5] = heads::UpgradeLimitTail;
      return link.UploadDataBuff(request, 6, true, spoKALVOR_PV1) ? 0 : -1;
    });
    if (lifted != 0) return -1;
    kvscaleDisConnect(0);
    return kvscaleUpgradeFirmware(fwPath, address, mode, connected, callback);
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleCheckFirmwareVer(int32_t /*reserved*/, int32_t* version) {
  if (version) *version = 0;
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (!version) return -1;
    TData request{};
    std::memcpy(request.data(), heads::FirmwareVersion.data(), heads::FirmwareVersion.size());
    if (!link.UploadDataBuff(request, kPacketLenPV1, true, spoKALVOR_PV1)) return -1;
    *version = static_cast<int32_t>(BcdToInt(link.Buffer.data() + 14, 8));
    return 0;
  });
}

}  // extern "C"
