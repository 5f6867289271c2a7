// What the additional-information families share: texts put into fixed fields of the system
// code page (cut on a character boundary, never past the field) and read back, PLU codes in
// their three-byte form, little-endian ids, and protocol-2 packets sent whatever protocol the
// link speaks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// The first three bytes WriteLfCode gives for the code: six-digit BCD, or with LfcodeLen 7 or a
// code of more than six digits the 3-byte binary form, or with LfcodeLen 10 the first three of
// the five BCD bytes. False (nothing written) when those bytes read back as another code (see
// GetLfCode3), so that no record ever names another PLU than the one asked for.
bool PutLfCode3(uint8_t* at, int64_t code, int lfcodeLen);
// The code read back from those three bytes, by LfcodeLen. With the six-digit setting, bytes
// that are not packed BCD can only be the binary form of a longer code and read as binary (12
// D6 87 is 1234567); packed BCD reads as BCD, so a longer code whose binary form is also packed
// BCD (1048576 is 10 00 00, the bytes of 100000) cannot be told apart and is refused above.
int64_t GetLfCode3(const uint8_t* at, int lfcodeLen);

// A text member of a host's JSON object (JsonString) in the system code page; false for a
// value of the wrong kind.
bool TextMember(const nlohmann::ordered_json& obj, const char* key, const std::string& codePage,
                std::string& out);

void PutLE16(uint8_t* at, uint32_t value);
void PutLE24(uint8_t* at, uint32_t value);
uint32_t GetLE24(const uint8_t* at);

// Sets the checksum of a 265-byte packet and sends it as a protocol-2 packet (framed as one on
// a serial line too); true when the scale acknowledged it or answered.
bool SendPV2(TKVScaleComm& link, PacketPV2& packet);
// True when a 265-byte reply begins with `head` and its checksum is right.
bool ReplyOk(const uint8_t* reply, const std::array<uint8_t, 3>& head);

}  // namespace kvs::addinfo
