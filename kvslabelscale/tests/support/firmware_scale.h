// A scale being upgraded, for the simulator: it answers the connect, takes the prepare request,
// the image blocks and the checksum, lifts its upgrade limit and tells its firmware version.
// Its packet code is its own, written from the request table, never the library's.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scale_simulator.h"

namespace kvsim {

class FirmwareScale {
 public:
  struct Options {
    int protocol = 1;             // the connect reply's protocol tag
    int refuseBlock = -1;         // this image block is refused
    bool refuseCheckSum = false;  // the checksum request is refused
    bool refusePrepare = false;
    bool refuseLimit = false;
    Bytes version{0x00, 0x01, 0x02, 0x03};  // reply bytes 17..20 of the version request
  };
  explicit FirmwareScale(Options o) : _o(std::move(o)) {}
  FirmwareScale() : FirmwareScale(Options{}) {}

  Responder responder();
  Response handle(const Request& r);
  // Called on the simulator's thread after each image block was taken.
  void onBlock(std::function<void(int)> f);

  // What the scale saw, in order: "connect", "disconnect", "prepare", "block N", "checksum V"
  // (hexadecimal), "limit G" (the guard value, hexadecimal), "version", "other".
  std::vector<std::string> events() const;
  std::map<int, Bytes> blocks() const;
  int prepareVersion() const;  // bytes 3..4 of the last prepare request

 private:
  Options _o;
  mutable std::mutex _m;
  std::vector<std::string> _events;
  std::map<int, Bytes> _blocks;
  int _prepareVersion = -1;
  std::function<void(int)> _onBlock;
};

}  // namespace kvsim
