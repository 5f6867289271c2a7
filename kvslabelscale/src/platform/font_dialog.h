// The platform's own font dialog, modal on the calling thread: the way a host lets its user pick
// the character set of a face. Windows: the system's font dialog (ChooseFontW). Linux: none, since
// a font dialog there belongs to a desktop toolkit and the library loads none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvs::platform {

// Opens the dialog with the face (UTF-8) and the character set chosen, and returns once the user
// has closed it: the character set confirmed, or none when the user cancelled or no dialog could
// be shown.
std::optional<uint8_t> ChooseFontCharset(const std::string& face, uint8_t charset);

}  // namespace kvs::platform
