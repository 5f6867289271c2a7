// A scale with memory for the text families: the classic message store (one 256-byte record
// per number, long messages as chains of blocks), the memory-card message store (1024 bytes per
// number in four parts), the advertisement head and tail lines, the nutrient-name table and the
// PLU nutrition records. Its packet code is its own, written from the packet tables, never the
// library's.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scale_simulator.h"

namespace kvsim {

// One PLU nutrition record as the scale reads it (64 bytes).
struct SimNutrition {
  int lf = 0;           // bytes 0..2, BCD
  int byte3 = 0;        // byte 3
  Bytes title;          // bytes 4..15 as sent
  std::vector<int> percent;  // 12 little-endian 16-bit values from byte 16
  std::vector<int> value;    // 12 little-endian 16-bit values from byte 40
};
SimNutrition decodeNutrition(const uint8_t* rec);

// The text of a 256-byte text block read the simple way: from byte 7 up to a zero pair, 0xFF
// 0xFF as CR LF (the line table is not consulted).
std::string blockText(const Bytes& block);

class TextScale {
 public:
  explicit TextScale(int protocol) : _protocol(protocol) {}
  // sim.setResponder(scale.responder())
  Responder responder();
  Response handle(const Request& r);

  // Called on the simulator's thread for every request, before its reply goes out.
  void onRequest(std::function<void(const Request&)> f);

  // ---- classic messages ----
  std::map<int, Bytes> messages() const;
  void putMessage(int no, Bytes record);
  // Blocks of long-message chains, by block number.
  void putLongBlock(int block, Bytes data);
  int messageClears() const;

  // ---- memory-card messages ----
  std::map<int, Bytes> cardMessages() const;  // 1024 bytes each
  void putCardMessage(int no, const std::string& text);

  // ---- advertisement lines (table blocks 1014 and 1015) ----
  Bytes adBlock(int block) const;

  // ---- nutrition ----
  Bytes nutrientNames() const;                 // the 256 data bytes of the last table sent
  std::vector<Bytes> nutritionPackets() const; // the 256 data bytes of each record packet
  int nutritionClears() const;

 private:
  Bytes reply(const Request& r, const Bytes& payload) const;
  Bytes bitmapBlock(int k) const;

  int _protocol;
  mutable std::mutex _m;
  std::function<void(const Request&)> _hook;
  std::map<int, Bytes> _messages;
  std::map<int, Bytes> _longBlocks;
  int _messageClears = 0;
  std::map<int, Bytes> _card;
  std::map<int, Bytes> _tables;
  Bytes _names;
  std::vector<Bytes> _nutrition;
  int _nutritionClears = 0;
};

}  // namespace kvsim
