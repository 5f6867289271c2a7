/*
 * Reads the host's JSON for the table exports through ParseHostJson and checks its shape. It also
 * takes text members as code-page text cut to a byte limit, and counts UTF-16 units of UTF-8 text.
 */
#include "uTableJson.h"

#include "uGlobal.h"
#include "uPluRecord.h"

namespace kvs {

bool ReadHostObjects(const char* text, std::size_t max, std::vector<nlohmann::ordered_json>& items) {
  items.clear();
  nlohmann::ordered_json parsed = ParseHostJson(text);
  if (parsed.is_discarded() || !parsed.is_array()) return false;
  for (auto& item : parsed) {
    // Items past max are never checked, so with max 2 a third item that is not an object is still
    // accepted.
    if (items.size() == max) break;
    if (!item.is_object()) return false;
    items.push_back(std::move(item));
  }
  return true;
}

bool ReadHostObject(const char* text, nlohmann::ordered_json& object) {
  object = ParseHostJson(text);
  return !object.is_discarded() && object.is_object();
}

std::string JsonField(const nlohmann::ordered_json& object, const char* key, std::size_t n,
                      const std::string& codePage) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return FieldText(it->get_ref<const std::string&>(), n, codePage);
}

std::size_t Utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // For example "€" (three bytes) counts as 1 unit and a four-byte emoji counts as 2.
    units += c >= 0xF0 ? 2 : 1;        // characters beyond the BMP take a surrogate pair
  }
  return units;
}

}  // namespace kvs
