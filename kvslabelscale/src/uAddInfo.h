// What the additional-information families share: texts put into fixed fields of the system
// code page (cut on a character boundary, never past the field) and read back, PLU codes in
// their three-byte form, little-endian ids, and protocol-2 packets sent whatever protocol the
// link speaks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ScaleComm.h"

namespace kvs::addinfo {

using PacketPV2 = std::array<uint8_t, kPacketLenPV2>;
using PacketPV1 = std::array<uint8_t, kPacketLenPV1>;

// Copies `text` (system code page) into a field of `width` bytes: as many bytes as fit without
// splitting a character; the rest of the field is left as it was. Returns the bytes copied.
std::size_t PutText(uint8_t* field, std::string_view text, std::size_t width,
                    const std::string& codePage);
// The bytes of a field up to its first zero byte (at most `width`), in the system code page.
std::string FieldBytes(const uint8_t* field, std::size_t width);

// The first three bytes WriteLfCode gives for the code; false (nothing written) when three
// bytes cannot carry it, so that no record ever names another PLU than the one asked for.
bool PutLfCode3(uint8_t* at, int64_t code, int lfcodeLen);
// The code read back from those three bytes.
int64_t GetLfCode3(const uint8_t* at, int lfcodeLen);

void PutLE16(uint8_t* at, uint32_t value);
void PutLE24(uint8_t* at, uint32_t value);
uint32_t GetLE24(const uint8_t* at);

// Sets the checksum of a 265-byte packet and sends it as a protocol-2 packet (framed as one on
// a serial line too); true when the scale acknowledged it or answered.
bool SendPV2(TKVScaleComm& link, PacketPV2& packet);
// True when a 265-byte reply begins with `head` and its checksum is right.
bool ReplyOk(const uint8_t* reply, const std::array<uint8_t, 3>& head);

}  // namespace kvs::addinfo
