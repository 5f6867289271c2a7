#pragma once
// Opens a pseudo-terminal pair as a serial scale's line: the slave in raw mode, for the scale
// service to open by its path, and the master non-blocking, for the caller to play the scale.
// Shared by the tests and the benchmarks, so it stays free of any test framework.
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace raw_pty {

// False when no pair can be had; master and slave then stay -1 and path empty.
inline bool open(int& master, int& slave, QString& path) {
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    master = slave = -1;
    return false;
  }
  path = QString::fromLocal8Bit(name);
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

}  // namespace raw_pty
