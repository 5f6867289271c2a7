#pragma once
// Whether a file could have been put or changed by another account of the computer: the
// check that comes before a program found in a folder the installation did not choose is run.
#include <QString>

#include <optional>

namespace platform {

// Walks the path as it is written, every component from the root down with lstat, following
// each link by its written target the same way. The path is open to others when a folder that
// holds a component (the root, each folder on the way, each folder on the way of a link's
// target) or the file at the end is writable by its group or by everyone, or is owned by an
// account other than root and the one this process runs as; when a link lies in a folder that
// others may write; or when the path cannot be walked (a component missing or unreadable, more
// than 40 links, a component on the way that is not a folder, an end that is not a regular
// file). Returns the reason, in one line naming the component, or none when no other account
// could have changed what the path leads to. A relative path is taken from the current folder.
std::optional<QString> pathOpenToOthers(const QString& path);

}  // namespace platform
