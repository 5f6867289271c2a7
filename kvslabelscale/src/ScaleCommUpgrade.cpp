// The two requests that frame a firmware upgrade: prepare (the scale enters upgrade mode) and
// the image checksum (it leaves it). Both are protocol-1 packets that only an acknowledgement
// answers.
#include "ScaleComm.h"
#include "uCmdHeadText.h"

namespace kvs {

namespace {

void UpgradeRequest(TData& data, uint8_t sub, uint16_t value) {
  data.fill(0);
  data[0] = heads::Upgrade;
  data[1] = sub;
  data[3] = static_cast<uint8_t>(value & 0xFF);
  data[4] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

bool TKVScaleComm::PrepareComm(uint16_t ver) {
  UpgradeRequest(Data, 0x00, ver);
  CalcDataChecksum(spoKALVOR_PV1);
  return WriteDataPacketAck(kPacketLenPV1);
}

bool TKVScaleComm::SetUpgradeCheckSum(uint16_t CheckSum) {
  UpgradeRequest(Data, heads::UpgradeCheckSum, CheckSum);
  CalcDataChecksum(spoKALVOR_PV1);
  return WriteDataPacketAck(kPacketLenPV1);
}

}  // namespace kvs
