// No font dialog without a desktop toolkit, which the library does not load: the answer is the
// one a cancelled dialog gives.
#include "platform/font_dialog.h"

namespace kvs::platform {

std::optional<uint8_t> ChooseFontCharset(const std::string& /*face*/, uint8_t /*charset*/) {
  return std::nullopt;
}

}  // namespace kvs::platform
