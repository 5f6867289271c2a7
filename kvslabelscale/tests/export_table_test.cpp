// A host that loads the shared library with dlopen and resolves its exports by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kvslabelscale.h"
#include "scale_simulator.h"

using namespace std::chrono_literals;

namespace {

template <class F>
F Resolve(void* h, const char* name) {
  return reinterpret_cast<F>(dlsym(h, name));
}

}  // namespace

TEST(SharedLibrary, HostResolvesExportsByNameAndUnloadFreesTheLink) {
  kvsim::ScaleSimulator sim;
  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();

  for (const char* name : {"kvscaleLoadIniFile", "kvscaleConnect", "kvscaleDisConnect",
                           "kvscaleGetScaleType", "kvscaleSetTransBreak", "kvscaleDownLoadData",
                           "kvscaleUploadData"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // Internal units stay hidden.
  EXPECT_EQ(dlsym(h, "_ZN3kvs9GetConfigEv"), nullptr);

  auto connect = Resolve<decltype(&kvscaleConnect)>(h, "kvscaleConnect");
  auto scaleType = Resolve<decltype(&kvscaleGetScaleType)>(h, "kvscaleGetScaleType");
  auto download = Resolve<decltype(&kvscaleDownLoadData)>(h, "kvscaleDownLoadData");
  int32_t connected = 0;
  ASSERT_EQ(connect(sim.host().c_str(), 1, &connected), 0);
  EXPECT_EQ(connected, 1);
  uint8_t text[64] = {};
  ASSERT_EQ(scaleType(0, text, sizeof text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "{\n  \"Protocol\": 0\n}");
  const kvsim::Bytes packet = kvsim::makePacket(261, {0x0E, 0x04, 0x00});
  EXPECT_EQ(download(0, packet.data(), 261), 0);
  EXPECT_TRUE(sim.tcpClientConnected());

  // Unloading while connected frees the link without a disconnect request.
  ASSERT_EQ(dlclose(h), 0);
  for (int i = 0; i < 100 && sim.tcpClientConnected(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(sim.tcpClientConnected());
  for (const auto& r : sim.requests()) EXPECT_FALSE(r.isDisconnect());
  EXPECT_EQ(sim.requestCount(), 2u);
}

// Every function the public header declares is exported by the built library: a host that
// compiles against the header resolves each name it can call.
TEST(SharedLibrary, EveryDeclaredExportResolves) {
  std::ifstream header(KVS_PUBLIC_HEADER);
  ASSERT_TRUE(header) << KVS_PUBLIC_HEADER;
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  const std::regex declaration(R"(KVS_EXPORT\s+[A-Za-z_0-9]+\s+KVS_STDCALL\s+(kvscale[A-Za-z_0-9]+)\s*\()");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  ASSERT_EQ(names.size(), 70u);  // the whole export table

  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const std::string& name : names) EXPECT_NE(dlsym(h, name.c_str()), nullptr) << name;
  ASSERT_EQ(dlclose(h), 0);
}
