#pragma once
// Qt takes the running program's folder for the installation's own: it reads qt.conf there and
// looks there for plugins (platforms, themes, styles, image formats), which it loads into the
// program. Where that folder cannot be told (its name is not text), Qt names the working folder
// in its place, which may be anyone's.
#include <optional>

namespace startup {

// Made just before the application object and ended just after it: while it lives, and only
// when the program's folder cannot be told, the working folder is the root folder, where only
// the system's administrator may put anything, so that the folder Qt settles on is that one.
// The end gives the working folder back and takes the root folder off Qt's plugin folders.
class QtSeesNoWorkingFolder {
 public:
  QtSeesNoWorkingFolder();
  ~QtSeesNoWorkingFolder();
  QtSeesNoWorkingFolder(const QtSeesNoWorkingFolder&) = delete;
  QtSeesNoWorkingFolder& operator=(const QtSeesNoWorkingFolder&) = delete;

  // Gives the working folder back now (the application object exists).
  void end();

 private:
  std::optional<int> workingFolder_;  // the working folder, open, while it is set aside
};

}  // namespace startup
