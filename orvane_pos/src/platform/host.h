#pragma once
#include <QString>

namespace platform {
// The computer's host name, written into every audit row.
QString hostName();
}  // namespace platform
