/*
 * Implements FirmwareScale: handle records each request as an event string, stores image blocks by
 * index and refuses or answers requests as the Options say. Requests with first byte 0x0F are
 * sorted by the index in bytes 1..2: 0 is the prepare, 1 the checksum, any other an image block.
 * State is kept under _m, and the onBlock hook runs after the lock is released.
 */
#include "firmware_scale.h"

#include <cstdio>

namespace kvsim {

namespace {

std::string hex(int v) {
  char b[16];
  // Four uppercase hex digits with leading zeros, e.g. 0x1A2B gives "1A2B"; larger values print
  // more digits.
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

}  // namespace

Responder FirmwareScale::responder() {
  return [this](const Request& r) { return handle(r); };
}

void FirmwareScale::onBlock(std::function<void(int)> f) {
  std::lock_guard l(_m);
  _onBlock = std::move(f);
}

std::vector<std::string> FirmwareScale::events() const {
  std::lock_guard l(_m);
  return _events;
}

std::map<int, Bytes> FirmwareScale::blocks() const {
  std::lock_guard l(_m);
  return _blocks;
}

int FirmwareScale::prepareVersion() const {
  std::lock_guard l(_m);
  return _prepareVersion;
}

Response FirmwareScale::handle(const Request& r) {
  const Bytes& p = r.packet;
  std::function<void(int)> hook;
  int block = -1;
  Response out = Response::ack();
  {
    std::lock_guard l(_m);
    if (r.isConnect()) {
      _events.push_back("connect");
      return Response::packet(connectReply(r, _o.protocol));
    }
    if (r.isDisconnect()) {
      _events.push_back("disconnect");
      return Response::ack();
    }
    const int index = r.byte(1) | r.byte(2) << 8;
    if (r.byte(0) == 0x0F && index == 0) {
      // Prepare: bytes 3..4 the version asked for.
      _events.push_back("prepare");
      _prepareVersion = r.byte(3) | r.byte(4) << 8;
      if (_o.refusePrepare) out = Response::refuse();
    } else if (r.byte(0) == 0x0F && index == 1) {
      _events.push_back("checksum " + hex(r.byte(3) | r.byte(4) << 8));
      if (_o.refuseCheckSum) out = Response::refuse();
    } else if (r.byte(0) == 0x0F) {
      _events.push_back("block " + std::to_string(index));
      // Block data is bytes 3..258, so the packet must hold 259 bytes; a refused block is still
      // stored and still calls the hook.
      _blocks[index] = Bytes(p.begin() + 3, p.begin() + 259);
      if (index == _o.refuseBlock) out = Response::refuse();
      hook = _onBlock;
      block = index;
    } else if (r.byte(0) == 0x0E && r.byte(1) == 0x10 && r.byte(5) == 0x10) {
      _events.push_back("limit " + hex(r.byte(3) | r.byte(4) << 8));
      // A refused limit request gets no reply packet; otherwise the reply echoes the request's
      // first six bytes.
      if (_o.refuseLimit) return Response::refuse();
      Bytes reply(261, 0);
      for (std::size_t i = 0; i < 6; ++i) reply[i] = r.byte(i);
      out = Response::packet(reply);
    } else if (r.byte(0) == 0x0E && r.byte(1) == 0x03 && r.byte(3) == 0xFF && r.byte(4) == 0x0F) {
      _events.push_back("version");
      Bytes reply(261, 0);
      for (std::size_t i = 0; i < 6; ++i) reply[i] = r.byte(i);
      // The version goes to reply bytes 17..20; a shorter version leaves the rest zero.
      for (std::size_t i = 0; i < 4 && i < _o.version.size(); ++i) reply[17 + i] = _o.version[i];
      out = Response::packet(reply);
    } else {
      _events.push_back("other");
    }
  }
  if (hook) hook(block);
  return out;
}

}  // namespace kvsim
