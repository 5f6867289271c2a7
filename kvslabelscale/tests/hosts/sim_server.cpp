// Simulated scales for hosts that run as programs of their own (the library installed on Linux,
// the Windows DLL under Wine): `kvslabelscale_sim_server COMMAND ARGS...` starts one scale with
// memory per family store and protocol, each listening on UDP and TCP on a loopback address of
// its own, runs COMMAND with their addresses in the environment, and exits with its status.
//   KVS_SIM_PLU1, KVS_SIM_PLU2          PLU table, hot keys and sale log
//   KVS_SIM_ADDINFO1, KVS_SIM_ADDINFO2  AI, ZP, DORNAK and ZEVO records
//   KVS_SIM_TABLES1, KVS_SIM_TABLES2    discount schedule, departments, units, pack keys
//   KVS_SIM_TEXT1, KVS_SIM_TEXT2        messages, advertisement lines, nutrition
// and for each, KVS_SIM_..._SERIAL: the pseudo-terminal of its serial line. Under Wine
// (WINEPREFIX set) the serial line of the protocol-1 PLU scale is also Wine's COM9, named in
// KVS_SIM_PLU1_COM.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addinfo_scale.h"
#include "memory_scale.h"
#include "scale_simulator.h"
#include "table_scale.h"
#include "text_scale.h"

extern char** environ;

namespace {

struct Served {
  std::unique_ptr<kvsim::ScaleSimulator> sim;
  std::shared_ptr<void> store;
};

template <class Store>
Served Serve(const std::string& name, int protocol) {
  kvsim::Options o;
  o.protocol = protocol;
  auto store = std::make_shared<Store>(protocol);
  Served s{std::make_unique<kvsim::ScaleSimulator>(o), store};
  s.sim->setResponder(store->responder());
  const std::string var = "KVS_SIM_" + name + std::to_string(protocol);
  setenv(var.c_str(), s.sim->host().c_str(), 1);
  setenv((var + "_SERIAL").c_str(), s.sim->serialPath().c_str(), 1);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  std::vector<Served> scales;
  for (int p : {1, 2}) {
    scales.push_back(Serve<kvsim::MemoryScale>("PLU", p));
    scales.push_back(Serve<kvsim::AddInfoScale>("ADDINFO", p));
    scales.push_back(Serve<kvsim::TableScale>("TABLES", p));
    scales.push_back(Serve<kvsim::TextScale>("TEXT", p));
  }
  if (const char* prefix = std::getenv("WINEPREFIX")) {
    namespace fs = std::filesystem;
    const fs::path com = fs::path(prefix) / "dosdevices" / "com9";
    std::error_code ec;
    fs::remove(com, ec);
    fs::create_directories(com.parent_path(), ec);
    fs::create_symlink(std::getenv("KVS_SIM_PLU1_SERIAL"), com, ec);
    if (!ec) setenv("KVS_SIM_PLU1_COM", "COM9", 1);
  }
  pid_t child = 0;
  if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror(argv[1]);
    return 127;
  }
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
