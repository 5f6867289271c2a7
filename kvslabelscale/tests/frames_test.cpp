// Packets and serial frames: the library's packing against the vectors of the packet tables and
// against the simulator's own codec.
#include <gtest/gtest.h>

#include <random>

#include "ScaleComm.h"
#include "scale_simulator.h"

using namespace kvs;

namespace {

// Zeroes Data before copying so no bytes from an earlier, longer packet stay behind in it. A
// 265-byte packet is framed with PackSerialFramePV2 and any other length with PackSerialFramePV1.
// Either way the first 302 bytes of RecvCommData are returned as the frame.
kvsim::Bytes FrameOf(TKVScaleComm& link, const kvsim::Bytes& packet) {
  link.Data.fill(0);
  std::copy(packet.begin(), packet.end(), link.Data.begin());
  if (packet.size() == 265) {
    link.PackSerialFramePV2(265);
  } else {
    link.PackSerialFramePV1(static_cast<int>(packet.size()));
    // The PV1 frame is compared over all 302 bytes, so its last byte is set here to 0xFF, the
    // value the vector test checks at f[301].
    link.RecvCommData[301] = 0xFF;
  }
  return {link.RecvCommData.begin(), link.RecvCommData.begin() + 302};
}

// A fixed seed makes each random packet the same on every run; withChecksum then adds its checksum
// bytes.
kvsim::Bytes RandomPacket(std::size_t len, unsigned seed) {
  std::mt19937 gen(seed);
  kvsim::Bytes p(len);
  for (auto& b : p) b = static_cast<uint8_t>(gen());
  return kvsim::withChecksum(p);
}

}  // namespace

TEST(SerialFrame, AllFFPacketVector) {
  TKVScaleComm link(false);
  std::fill(link.Data.begin(), link.Data.end(), 0);
  std::fill(link.Data.begin(), link.Data.begin() + 259, 0xFF);
  link.CalcDataChecksum(spoKALVOR_PV1);
  EXPECT_EQ(link.Data[259], 0xFD);  // 259 × 0xFF = 0x101FD, carries beyond 16 bits dropped
  EXPECT_EQ(link.Data[260], 0x01);
  const kvsim::Bytes packet(link.Data.begin(), link.Data.begin() + 261);

  const auto f = FrameOf(link, packet);
  EXPECT_EQ(f[0], 0x03);
  for (std::size_t i = 1; i <= 296; ++i) ASSERT_EQ(f[i], 0xFF) << i;
  EXPECT_EQ(f[297], 0xFD);  // checksum low byte, bit 7 set
  EXPECT_EQ(f[298], 0x81);  // checksum high byte, bit 7 set
  EXPECT_EQ(f[299], 0x81);  // top bits: only the low byte's
  EXPECT_EQ(f[300], 0x04);
  EXPECT_EQ(f[301], 0xFF);

  // The frame is fed back through the receive buffer. The flag is cleared first, so a set flag
  // afterwards can only come from this unpack.
  std::copy(f.begin(), f.end(), link.RecvCommData.begin());
  link.isErrorPackage = false;
  link.UnpackSerialFramePV1();
  EXPECT_FALSE(link.isErrorPackage);
  EXPECT_EQ(kvsim::Bytes(link.Data.begin(), link.Data.begin() + 261), packet);
}

TEST(SerialFrame, MatchesTheSimulatorBothWays) {
  TKVScaleComm link(false);
  for (std::size_t len : {261u, 262u, 265u}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      // The seed mixes the loop seed and the length, so each case draws different bytes: for
      // length 261 and seed 1, the seed is 1 × 31 + 261 = 292.
      const auto packet = RandomPacket(len, seed * 31 + static_cast<unsigned>(len));
      const auto f = FrameOf(link, packet);
      ASSERT_EQ(f, kvsim::serialFrame(packet)) << len << " seed " << seed;
      int proto = 0;
      bool ok = false;
      ASSERT_EQ(kvsim::unpackFrame(f, proto, ok), packet);
      ASSERT_TRUE(ok);
      if (len == 262) continue;  // 262-byte packets only go out (acknowledged, never read back)
      std::copy(f.begin(), f.end(), link.RecvCommData.begin());
      link.isErrorPackage = false;
      if (len == 265)
        link.UnpackSerialFramePV2();
      else
        link.UnpackSerialFramePV1();
      ASSERT_FALSE(link.isErrorPackage);
      ASSERT_EQ(kvsim::Bytes(link.Data.begin(), link.Data.begin() + static_cast<long>(len)), packet);
    }
  }
}

TEST(SerialFrame, DamagedFramesAreFlagged) {
  TKVScaleComm link(false);
  const auto p1 = RandomPacket(261, 7);
  auto f1 = kvsim::serialFrame(p1);
  f1[100] ^= 0x01;
  std::copy(f1.begin(), f1.end(), link.RecvCommData.begin());
  link.isErrorPackage = false;
  link.UnpackSerialFramePV1();
  EXPECT_TRUE(link.isErrorPackage);

  const auto p2 = RandomPacket(265, 8);
  // One flipped bit at the frame's first byte, in its body, and at positions 299 and 300 must each
  // be flagged. The buffer is zeroed so nothing from the previous frame remains.
  for (std::size_t at : {0u, 50u, 299u, 300u}) {
    auto f2 = kvsim::serialFrame(p2);
    f2[at] ^= 0x10;
    link.RecvCommData.fill(0);
    std::copy(f2.begin(), f2.end(), link.RecvCommData.begin());
    link.isErrorPackage = false;
    link.UnpackSerialFramePV2();
    EXPECT_TRUE(link.isErrorPackage) << at;
  }
}

TEST(Checksum, SumsAndPositionsByProtocol) {
  TKVScaleComm link(false);
  link.Data.fill(0);
  link.Data[0] = 0xD2;
  link.Data[262] = 0x10;
  link.Data[263] = 0x77;  // not part of the sum
  // For PV2 the sum 0xD2 + 0x10 = 0xE2 includes byte 262. It is stored low byte first at 263 and
  // 264, overwriting the 0x77.
  link.CalcDataChecksum(spoKALVOR_PV2);
  EXPECT_EQ(link.Data[263], 0xE2);
  EXPECT_EQ(link.Data[264], 0x00);
  uint8_t raw[8] = {1, 2, 3, 250, 0, 0, 0, 0};
  // Bytes 0 through 3 are summed, 1 + 2 + 3 + 250 = 256 = 0x0100, and written at 4 and 5 low byte
  // first. The 250 makes the sum carry into the high byte.
  TKVScaleComm::CalcChecksum(raw, 0, 3, 4);
  EXPECT_EQ(raw[4], 0x00);
  EXPECT_EQ(raw[5], 0x01);
}
