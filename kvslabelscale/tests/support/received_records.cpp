/*
 * Collects each callback's JSON text, index and total into g_received, in call order.
 */
#include "received_records.h"

namespace kvsim {

Received g_received;

void KVS_STDCALL CollectRecord(const char* text, int32_t index, int32_t total) {
  g_received.texts.push_back(nlohmann::json::parse(text));
  g_received.indexes.push_back(index);
  g_received.totals.push_back(total);
}

}  // namespace kvsim
