#pragma once
// Appending one entry to a log file (the start-up log, the update log): the other way, beside
// whole files (whole_file.h), that orvane_pos writes a file.
//
// A log lies in a folder of this account that no other account may write, and is a file of
// this account reached through no link: the folder is opened first and checked, the file is
// opened inside it without following a link. Anything else (another account's folder, a
// group-writable one, a link or a hard link at the log's name) takes no entry: a log written
// where others can put a link would append the program's text to whatever file they chose.
//
// Writers take the file's lock in turn (where the file system keeps locks; elsewhere each entry
// still goes in one write with O_APPEND), so that each entry goes in whole between the others':
// an entry begins on a line of its own (after the piece a killed writer left, a line feed is put
// first), and one that does not reach the disk whole (a full disk) is taken back off, which
// under the lock can only be its own bytes. A file that this call created is removed again
// when it ends up empty: a full disk leaves no empty log behind.
#include <QByteArray>
#include <QString>

namespace platform {

// Appends bytes to the file at path (created 0600 when missing; its folder must exist).
// Returns whether all of them reached the disk. Never throws.
bool appendLogEntry(const QString& path, const QByteArray& bytes) noexcept;

// Opens the log at path for a program started from here to append to (its standard output):
// checked as above, and ending on a line of its own. Returns the descriptor (close-on-exec), or
// -1 when the log may not or cannot be written.
int openLogForAppending(const QString& path) noexcept;

}  // namespace platform
