// The fixture of the text-family tests: a freshly loaded library connected over UDP to a
// TextScale of the test's protocol (the parameter, 1 or 2). Header-only: it needs GoogleTest,
// which the simulator library does not link.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kvslabelscale.h"
#include "text_scale.h"
#include "uScaleDllExport.h"

namespace kvsim {

class TextScaleTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    Options o;
    o.protocol = GetParam();
    o.serial = false;
    o.tcp = false;
    sim = std::make_unique<ScaleSimulator>(o);
    scale = std::make_unique<TextScale>(GetParam());
    sim->setResponder(scale->responder());
    int32_t connected = 0;
    ASSERT_EQ(kvscaleConnect(sim->host().c_str(), 0, &connected), 0);
    sim->clearRequests();
  }
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    sim.reset();  // its thread may still be answering with the scale's memory
    scale.reset();
  }
  int protocol() const { return GetParam(); }
  // The requests after the connect, without disconnects.
  std::vector<Request> sent() const {
    std::vector<Request> out;
    for (const auto& r : sim->requests())
      if (!r.isConnect() && !r.isDisconnect()) out.push_back(r);
    return out;
  }
  // The scale refuses the requests that `match` picks and answers the rest as before.
  template <class Match>
  void refuseWhen(Match match) {
    TextScale* s = scale.get();
    sim->setResponder([s, match](const Request& r) {
      return match(r) ? Response::refuse() : s->handle(r);
    });
  }
  // Payload offset of a packet of the test's protocol.
  std::size_t dataAt() const { return protocol() == 2 ? 7 : 3; }

  std::unique_ptr<ScaleSimulator> sim;
  std::unique_ptr<TextScale> scale;
};

}  // namespace kvsim
