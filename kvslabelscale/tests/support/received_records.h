#pragma once
// What a host callback received from an upload, in order: each text parsed as JSON, with its
// index and total. Tests hand CollectRecord to an export and read g_received afterwards.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "kvslabelscale.h"

namespace kvsim {

struct Received {
  std::vector<nlohmann::json> texts;
  std::vector<int> indexes;
  std::vector<int> totals;
};

extern Received g_received;

void KVS_STDCALL CollectRecord(const char* text, int32_t index, int32_t total);

}  // namespace kvsim
