// The connect and disconnect requests: the scale's reply to the connect decides the protocol
// (its tag) and, with the authenticated handshake, proves that it holds the firm's answer key.
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "ScaleComm.h"
#include "platform/md5.h"
#include "uCmdHeadDef.h"

namespace kvs {

namespace {

constexpr int kConnectIntervalMs = 1200;
constexpr int kDefaultIntervalMs = 2000;
constexpr int kSerialConnectSends = 6;
constexpr int kSpeedSettleMs = 100;

struct ConnectTime {
  std::tm local{};
  std::string text;  // "YYMMDDHHMM"
};

ConnectTime Now() {
  ConnectTime t;
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &t.local);
  auto two = [](int v) {
    v = ((v % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  t.text = two(t.local.tm_year) + two(t.local.tm_mon + 1) + two(t.local.tm_mday) +
           two(t.local.tm_hour) + two(t.local.tm_min);
  return t;
}

// The link number in bytes 3..6: its BCD digit pairs, least significant pair first.
void PutLinkNumber(TData& d, int id) {
  const Bcd8 b = IntToBcdBytes(id, 8);
  for (int i = 0; i < 4; ++i) d[static_cast<std::size_t>(3 + i)] = b[static_cast<std::size_t>(3 - i)];
}

// Compares without stopping at the first difference, so that the time taken tells nothing of
// where a forged digest goes wrong.
bool SameInConstantTime(const uint8_t* a, const char* b, std::size_t n) {
  volatile uint8_t diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff = diff | (a[i] ^ static_cast<uint8_t>(b[i]));
  return diff == 0;
}

}  // namespace

std::string TKVScaleComm::MD5Ecryption(std::string_view source) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t b : platform::Md5(source)) {
    out += hex[b >> 4];
    out += hex[b & 0x0F];
  }
  return out;
}

bool TKVScaleComm::Connect(int id, bool isJM, const std::string& MD5SignUpper,
                           const std::string& MD5SignLower) {
  if (isRun.load()) return false;
  // Without the firm's key pair the scale cannot prove itself: refuse rather than send a
  // handshake that can never match.
  if (isJM && (MD5SignUpper.empty() || MD5SignLower.empty())) return false;

  const ConnectTime t = Now();
  Data.fill(0);
  Data[0] = heads::Connect[0];
  Data[1] = heads::Connect[1];
  Data[2] = heads::Connect[2];
  PutLinkNumber(Data, id);
  Data[7] = DecToBcd(t.local.tm_year % 100);
  Data[8] = DecToBcd(t.local.tm_mon + 1);
  Data[9] = DecToBcd(t.local.tm_mday);
  Data[10] = DecToBcd(t.local.tm_hour);
  Data[11] = DecToBcd(t.local.tm_min);
  Data[12] = DecToBcd(t.local.tm_sec);
  Data[13] = static_cast<uint8_t>(FBaudRate);
  if (!FIsOnlyUseKV1) std::memcpy(Data.data() + 15, kProtocolTag.data(), kProtocolTag.size());
  std::string expected;
  if (isJM) {
    const std::string sent = MD5Ecryption(t.text + MD5SignUpper);
    std::memcpy(Data.data() + 32, sent.data(), 32);
    expected = MD5Ecryption(t.text + MD5SignLower);
  }
  CalcDataChecksum(spoKALVOR_PV1);

  const uint8_t* reply = nullptr;
  bool replied = false;  // a reply packet (not a bare acknowledgement) was read
  if (FMode == TMode::tmUdpIp || FMode == TMode::tmTCPIP) {
    if (!WriteDataPacket(kPacketLenPV1)) return false;
    reply = RecvCommData.data();
    replied = true;
  } else {
    if (!ConnectRequestSerial(replied)) return false;
    reply = Data.data();
  }

  bool ok = true;
  if (replied) {
    if (!FIsOnlyUseKV1 && std::memcmp(reply + 3, kProtocolTag.data(), kProtocolTag.size()) == 0) {
      FSCale_Protocol = spoKALVOR_PV2;
      FPackDataLen = kPacketLenPV2;
    } else {
      FSCale_Protocol = spoKALVOR_PV1;
      FPackDataLen = kPacketLenPV1;
    }
    if (isJM) ok = SameInConstantTime(reply + 32, expected.data(), 32);
  } else if (isJM) {
    ok = false;  // a bare acknowledgement proves nothing
  }

  if (FMode == TMode::tmCOM) {
    Comm1.SetBaudRate(BaudRateTable[static_cast<std::size_t>(FBaudRate)]);
    SleepMs(kSpeedSettleMs);
  }
  return ok;
}

// The connect request at each serial speed in turn, until the scale answers.
bool TKVScaleComm::ConnectRequestSerial(bool& replied) {
  replied = false;
  const TData request = Data;
  std::size_t speed = 0;
  for (int attempt = 0; attempt < kSerialConnectSends; ++attempt) {
    Data = request;
    PackSerialFramePV1(kPacketLenPV1);
    Comm1.SetBaudRate(BaudRateTable[speed % BaudRateTable.size()]);
    SleepMs(kSpeedSettleMs);
    RecvCommData[301] = 0xFF;
    spCommWrite(RecvCommData.data(), kSerialFrameLen);
    const int r = WaitReply(FRetryInterval);
    if (r == kWaitData) {
      isErrorPackage = false;
      UnpackSerialFramePV1();
      if (!isErrorPackage) {
        replied = true;
        return true;
      }
      // A damaged reply: the scale listens at this speed, so ask again at the same one rather
      // than take the connect as made with an undecided protocol.
    } else if (r == kWaitAck) {
      return true;
    } else {
      ++speed;
    }
    if (Error.load()) break;
  }
  Error.store(true);
  return false;
}

bool TKVScaleComm::DisConnect(int id) {
  Data.fill(0);
  Data[0] = heads::DisConnect[0];
  Data[1] = heads::DisConnect[1];
  Data[2] = heads::DisConnect[2];
  PutLinkNumber(Data, id);
  CalcDataChecksum(spoKALVOR_PV1);
  FRetryInterval = kConnectIntervalMs;
  const bool ok = WriteDataPacket(kPacketLenPV1);
  if (FScaleTcpConnected) CloseTcp();
  FRetryInterval = kDefaultIntervalMs;
  return ok;
}

}  // namespace kvs
