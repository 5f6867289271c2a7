// TKVScaleComm: the library's link to one label scale over a serial port, UDP or TCP, with the
// packet buffers, reply state, retry settings and the protocol of the connected scale.
//
// Threading: every method runs on the thread of the export that called it; only one export
// drives the link at a time (the export layer's busy guard). Abort() and SetIsBreak() may be
// called from any thread: they set atomic flags and wake a running wait at once.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net.h"
#include "platform/serial_port.h"
#include "platform/wake_event.h"
#include "uGlobal.h"

namespace kvs {

enum class TMode { tmCOM = 0, tmUdpIp = 1, tmTCPIP = 2 };

enum TBaudRate : int { tbu9600 = 0, tbu19200, tbu38400, tbu57600, tbu115200 };

enum TSCale_Protocol : int {
  spoKALVOR_PV1 = 0,  // protocol 1, 261-byte packets
  spoKALVOR_PV2 = 1,  // protocol 2, 265-byte packets
};

inline constexpr std::array<int, 5> BaudRateTable = {9600, 19200, 38400, 57600, 115200};

// 9600 → 0 … 115200 → 4; any other value → 0.
TBaudRate BaudRateToIndex(int baud);

// The number this library introduces itself with in connect and disconnect requests.
inline constexpr int32_t kLinkNumber = 47118302;

// The protocol tag that a protocol-2 scale echoes in its connect reply.
inline constexpr std::string_view kProtocolTag = "KALVOR_PV2.0";

inline constexpr int kPacketLenPV1 = 261;
inline constexpr int kPacketLenPV2 = 265;
inline constexpr int kSerialFrameLen = 302;
// The usual wait for an acknowledgement, in milliseconds.
inline constexpr int kAckWaitMs = 2000;

// Wait results of the transports.
inline constexpr int kWaitData = 2;       // a frame or data packet arrived
inline constexpr int kWaitAck = 1;        // 0x02
inline constexpr int kWaitRefused = -1;   // 0x55
inline constexpr int kWaitTimeOut = -2;   // no reply in time (UDP: attempts used up or break)
inline constexpr int kWaitError = -3;     // failure or abort

class TKVScaleComm {
 public:
  explicit TKVScaleComm(bool AIsOnlyUseKV1);
  ~TKVScaleComm();
  TKVScaleComm(const TKVScaleComm&) = delete;
  TKVScaleComm& operator=(const TKVScaleComm&) = delete;

  // ---- properties ----
  const std::string& CommName() const { return FCommName; }
  void SetCommName(const std::string& v) { FCommName = v; }
  const std::string& Host() const { return FHost; }
  int Port() const { return FPort; }
  TMode Mode() const { return FMode; }
  void SetMode(TMode m) { FMode = m; }
  bool isActive() const { return FisActive; }
  TBaudRate BaudRate() const { return FBaudRate; }
  void SetBaudRate(TBaudRate index);
  int RetryInterval() const { return FRetryInterval; }
  void SetRetryInterval(int ms) { FRetryInterval = ms; }
  int RetryCnt() const { return FRetryCnt; }
  void SetRetryCnt(int n) { FRetryCnt = n; }
  int PackDataLen() const { return FPackDataLen; }
  bool IsOnlyUseKV1() const { return FIsOnlyUseKV1; }
  void SetIsOnlyUseKV1(bool v) { FIsOnlyUseKV1 = v; }
  int RecvLen() const { return FRecvLen; }
  TSCale_Protocol SCale_Protocol() const { return FSCale_Protocol.load(); }
  bool IsBreak() const { return FIsBreak.load(); }
  void SetIsBreak(bool v);
  bool ScaleTcpConnected() const { return FScaleTcpConnected; }
  bool isRunning() const { return isRun.load(); }
  // Bytes of the current reply held in RecvCommData (the rest of it is zero).
  int RecvCommLen() const { return FRecvCommLen; }

  // ---- transports ----
  void OpenComm(bool Enable, const std::string& Ahost, int Aport);
  // Closes the transports other than the one of Mode (a link reused for another kind of link).
  void CloseOtherTransports();
  bool ConnetScaleTcp();
  void spCommWrite(const uint8_t* Data, std::size_t len);
  int ScaleUdpWrite(const uint8_t* vbuf, int Count);
  int ScaleTcpWrite(const uint8_t* vbuf, int Count);
  int WaitReply(int interval);
  // Ends a running wait with a failure, and makes every exchange fail until ClearAbort().
  void Abort();
  // Forgets an abort aimed at an earlier transfer (each export starts with it).
  void ClearAbort();

  // ---- connect and disconnect ----
  bool Connect(int id, bool isJM, const std::string& MD5SignUpper,
               const std::string& MD5SignLower);
  bool DisConnect(int id);
  static std::string MD5Ecryption(std::string_view source);

  // ---- firmware upgrade (protocol-1 packets, acknowledgement required) ----
  bool PrepareComm(uint16_t ver);
  bool SetUpgradeCheckSum(uint16_t CheckSum);
  // A pause on the caller's thread that a break ends at once.
  void Pause(int ms) { SleepMs(ms); }

  // ---- exchanges ----
  // ackWaitMs: how long the scale may take to acknowledge (clears of large stores take longer).
  bool DownloadDataOld(uint8_t DT, uint16_t Addr, int ackWaitMs = kAckWaitMs);
  bool DownloadDataEx(ByteSpan DT, ByteSpan inData, bool isAddChecksum);
  bool SendDataBuff(ByteSpan buf, TSCale_Protocol ASCale_Protocol, int DataLen);
  bool UploadData(uint8_t DT, uint16_t Addr);
  bool UploadDataBuff(ByteSpan buf, int ADataLen, bool isAddChecksum,
                      TSCale_Protocol ASCale_Protocol);
  bool UploadDataBuffEx(ByteSpan DT, ByteSpan inData, bool isAddChecksum,
                        TSCale_Protocol ASCale_Protocol);
  bool UploadDataBuffAllData(ByteSpan buf, int ADataLen, TSCale_Protocol ASCale_Protocol);

  bool WriteDataPacket(int n);
  bool WriteDataPacketAck(int n, int waitMs = kAckWaitMs);
  // Frames ReqData for the protocol of the request (a fixed-form request keeps its own frame
  // on a link of the other protocol, as the write path does).
  void WriteReqFrame(TSCale_Protocol protocol);
  bool RequestReply(TSCale_Protocol protocol);

  static void CalcChecksum(uint8_t* AData, int istart, int iEnd, int iCheckbit);
  void CalcDataChecksum(TSCale_Protocol protocol);
  void CalcReqDataChecksum(TSCale_Protocol protocol);

  // ---- serial frames (RecvCommData ↔ Data) ----
  void PackSerialFramePV1(int n);
  void PackSerialFramePV2(int n);
  void UnpackSerialFramePV1();
  void UnpackSerialFramePV2();

  // ---- buffers ----
  TData RecvCommData{};  // serial frame being sent / bytes of the reply being received
  TData Data{};          // packet being sent; after a request, the reply packet
  TData ReqData{};       // request packet
  TData Buffer{};        // hand-over area between the exports and the exchanges
  uint8_t Reply = 0;     // 0x02 acknowledgement, 0x55 refusal, 0 none
  std::atomic<bool> Error{false};
  std::atomic<bool> isAbort{false};
  bool isErrorPackage = false;
  bool isTimeOut = false;
  bool isSendDataEmpty = true;
  int Offset = 0;
  int ReceiveStatus = 0;  // -1 waiting for the first bytes, 0 frame under way, 1 complete

 private:
  using Clock = std::chrono::steady_clock;
  enum class WaitResult { Ready, TimeOut, Aborted };

  void ResetReplyState();
  void ProcessRecvData(const uint8_t* bytes, int length);
  // Waits until the target is ready (readable, or writable with forWrite), the deadline passes
  // or an abort arrives. An empty target just sleeps until the deadline (abortable).
  WaitResult WaitFd(const platform::Waitable& target, bool forWrite, Clock::time_point deadline);
  platform::Waitable Serial() const { return {platform::kNoSocket, &Comm1}; }
  static platform::Waitable On(const platform::Socket& s) { return {s.Native(), nullptr}; }
  bool AbortRequested() const { return isAbort.load(); }
  void SleepMs(int ms);
  void CloseUdp();
  void CloseTcp();
  bool ResolveHost(int socktype, sockaddr_storage& addr, socklen_t& len);
  bool SendSerialPending(Clock::time_point deadline);
  int ScaleUdpWriteLocked(const uint8_t* vbuf, int Count);
  int ScaleTcpWriteLocked(const uint8_t* vbuf, int Count);
  void DrainTcpInput();
  bool TcpSendAll(const uint8_t* data, std::size_t len, Clock::time_point deadline);
  bool ConnectRequestSerial(bool& replied);
  // True (and the exchange failed) when the host asked for a break.
  bool BreakRequested();

  platform::SerialPort Comm1;
  platform::WakeEvent _wake;
  platform::Socket _udp;
  int _udpFamily = AF_UNSPEC;
  platform::Socket _tcp;
  std::string FHost;
  int FPort = 0;
  TMode FMode = TMode::tmCOM;
  TBaudRate FBaudRate = tbu9600;
  bool FisActive = false;
  int FRetryCnt = 3;
  int FRetryInterval = 2000;
  std::string FCommName;
  int FRecvLen = 0;
  int FRecvCommLen = 0;
  // Read by kvscaleGetScaleType without the busy guard.
  std::atomic<TSCale_Protocol> FSCale_Protocol{spoKALVOR_PV1};
  int FPackDataLen = kPacketLenPV1;
  bool FIsOnlyUseKV1 = false;
  std::atomic<bool> FIsBreak{false};
  bool FScaleTcpConnected = false;
  std::atomic<bool> isRun{false};
  // While an acknowledged send allows the scale longer than usual (a clear of a large store),
  // the TCP wait per attempt takes that time too; 0 otherwise.
  int _tcpLongWaitMs = 0;

  struct Resolved {
    bool ok = false;
    std::string host;
    int port = 0;
    int socktype = 0;
    sockaddr_storage addr{};
    socklen_t len = 0;
  } _resolved;

  std::array<uint8_t, kDataSize> _sendBuf{};
  std::size_t _sendLen = 0;
  std::size_t _sendPos = 0;
};

}  // namespace kvs
