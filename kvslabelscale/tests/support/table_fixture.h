#pragma once
// A host connected to a TableScale over UDP (or the serial line): the fixture of the table,
// custom-barcode and label-file tests. Settings are written to a file of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kvslabelscale.h"
#include "received_records.h"
#include "table_scale.h"
#include "uScaleDllExport.h"

namespace kvsim {

class TableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    g_received = {};
  }
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    for (const auto& f : _files) std::filesystem::remove_all(f);
  }
  // A path of the test's own in the temporary folder, removed after the test.
  std::string TempPath(const std::string& name) {
    const auto path = (std::filesystem::temp_directory_path() /
                       ("kvs_" + std::to_string(::getpid()) + "_" + name))
                          .string();
    std::filesystem::remove_all(path);
    _files.push_back(path);
    return path;
  }
  void Settings(const std::string& text) {
    const std::string path = TempPath("settings.cfg");
    std::ofstream(path) << text;
    kvscaleLoadIniFile(path.c_str());
  }
  void Connect(int protocol, Via via = Via::Udp) {
    Options o;
    o.protocol = protocol;
    o.serial = via == Via::Serial;
    o.tcp = via == Via::Tcp;
    _sim = std::make_unique<ScaleSimulator>(o);
    _scale = std::make_unique<TableScale>(protocol);
    _sim->setResponder(_scale->responder());
    int32_t connected = 0;
    const std::string address = via == Via::Serial ? _sim->serialPath() : _sim->host();
    const int mode = via == Via::Serial ? 9600 : via == Via::Tcp ? 1 : 0;
    ASSERT_EQ(kvscaleConnect(address.c_str(), mode, &connected), 0);
    _sim->clearRequests();
  }
  // The requests after the connect, without connect and disconnect.
  std::vector<Request> Sent() const {
    std::vector<Request> out;
    for (const auto& r : _sim->requests())
      if (!r.isConnect() && !r.isDisconnect()) out.push_back(r);
    return out;
  }
  // Answers from the scale's memory, except that the request numbered `at` (from 0, connects
  // not counted) asks the library to stop and goes unanswered.
  void BreakAt(std::size_t at) {
    auto count = std::make_shared<std::size_t>(0);
    _sim->setResponder([this, at, count](const Request& r) {
      if (r.isConnect() || r.isDisconnect()) return _scale->handle(r);
      if ((*count)++ == at) {
        kvscaleSetTransBreak(0);
        return Response::silent();
      }
      return _scale->handle(r);
    });
  }

  std::unique_ptr<ScaleSimulator> _sim;
  std::unique_ptr<TableScale> _scale;
  std::vector<std::string> _files;
};

// Bytes [from, from + n) of a packet.
inline Bytes Part(const Bytes& p, std::size_t from, std::size_t n) {
  return Bytes(p.begin() + static_cast<long>(from), p.begin() + static_cast<long>(from + n));
}

}  // namespace kvsim
