// The host's JSON input of the table exports, read the one way they all share: the text must
// parse and have the shape the export expects (an array of objects, or one object); anything
// else is refused whole, before a packet is built.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvs {

// The first `max` items of a JSON array of objects. False when the text does not parse, is not
// an array, or one of the items used is not an object.
bool ReadHostObjects(const char* text, std::size_t max, std::vector<nlohmann::ordered_json>& items);

// One JSON object. False when the text does not parse or is not an object.
bool ReadHostObject(const char* text, nlohmann::ordered_json& object);

// A text member in the system code page, cut on a character boundary to at most `n` bytes; a
// missing member or a value that is not a text reads as empty text.
std::string JsonField(const nlohmann::ordered_json& object, const char* key, std::size_t n,
                      const std::string& codePage);

// The length of a UTF-8 text in UTF-16 code units (what the host's strings count).
std::size_t Utf16Length(const std::string& utf8);

}  // namespace kvs
