#pragma once
// Appending one entry to a log file (the start-up log, the update log): the other way, beside
// whole files (whole_file.h), that orvane_pos writes a file.
//
// The entry goes in one write with O_APPEND, so that entries of two processes never interleave,
// and is flushed to the disk (fsync). An entry that did not reach the disk whole is taken back
// off the file, as long as nothing was appended after it, and a file that this call created is
// removed again when it ends up empty: a full disk leaves no empty log behind, and no log that
// ends in half an entry.
#include <QByteArray>
#include <QString>

namespace platform {

// Appends bytes to the file at path (created 0600 when missing; its folder must exist).
// Returns whether all of them reached the disk. Never throws.
bool appendLogEntry(const QString& path, const QByteArray& bytes) noexcept;

}  // namespace platform
