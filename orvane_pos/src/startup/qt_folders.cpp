#include "startup/qt_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include "platform/path_trust.h"

namespace startup {

QtSeesNoWorkingFolder::QtSeesNoWorkingFolder() {
  if (platform::programFolder()) return;
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return;  // a working folder that cannot be opened cannot be read by Qt either
  if (::chdir("/") != 0) {
    ::close(here);
    return;
  }
  workingFolder_ = here;
}

QtSeesNoWorkingFolder::~QtSeesNoWorkingFolder() { end(); }

void QtSeesNoWorkingFolder::end() {
  if (!workingFolder_) return;
  if (::fchdir(*workingFolder_) != 0) {
    // The working folder has gone meanwhile: the program goes on in the root folder.
  }
  ::close(*workingFolder_);
  workingFolder_.reset();
  if (QCoreApplication::instance()) QCoreApplication::removeLibraryPath(QStringLiteral("/"));
}

}  // namespace startup
