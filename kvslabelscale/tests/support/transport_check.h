#pragma once
// One export run against a fresh scale on each transport in turn: UDP, the serial line and TCP.
// Every transport must carry the same packets, byte for byte as the scale decodes them (on the
// serial line: unpacked from their frames), and give the host the same result. The UDP tests
// check those packets against the tables; this check carries them over the two other wires.
// Header-only: it needs GoogleTest, which the simulator library does not link.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvslabelscale.h"
#include "scale_simulator.h"

namespace kvsim {

// makeScale gives the responder of a fresh scale (with its own memory) for each transport; run
// calls the export and describes its result for the comparison.
inline void ExpectSameOnEveryTransport(int protocol, const std::function<Responder()>& makeScale,
                                       const std::function<std::string()>& run) {
  struct Outcome {
    std::string result;
    std::vector<Bytes> packets;
  };
  std::vector<Outcome> outcomes;
  for (const Via via : {Via::Udp, Via::Serial, Via::Tcp}) {
    const char* name = via == Via::Udp ? "UDP" : via == Via::Serial ? "serial" : "TCP";
    SCOPED_TRACE(name);
    Options o;
    o.protocol = protocol;
    o.udp = via == Via::Udp;
    o.tcp = via == Via::Tcp;
    o.serial = via == Via::Serial;
    ScaleSimulator sim(o);
    sim.setResponder(makeScale());
    int32_t connected = 0;
    const std::string address = via == Via::Serial ? sim.serialPath() : sim.host();
    const int32_t mode = via == Via::Serial ? 115200 : via == Via::Tcp ? 1 : 0;
    ASSERT_EQ(kvscaleConnect(address.c_str(), mode, &connected), 0);
    sim.clearRequests();
    Outcome out;
    out.result = run();
    kvscaleDisConnect(0);
    for (const Request& r : sim.requests()) {
      if (r.isConnect() || r.isDisconnect()) continue;
      EXPECT_TRUE(r.checksumOk);
      out.packets.push_back(r.packet);
    }
    outcomes.push_back(std::move(out));
  }
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_FALSE(outcomes[0].packets.empty());
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    SCOPED_TRACE(i == 1 ? "serial" : "TCP");
    EXPECT_EQ(outcomes[i].result, outcomes[0].result);
    EXPECT_EQ(outcomes[i].packets, outcomes[0].packets);
  }
}

// The maker of a fresh scale of type Scale (TextScale, TableScale, ...) for each transport.
template <class Scale>
std::function<Responder()> FreshScale(int protocol) {
  return [protocol] {
    auto scale = std::make_shared<Scale>(protocol);
    return Responder([scale](const Request& r) { return scale->handle(r); });
  };
}

}  // namespace kvsim
