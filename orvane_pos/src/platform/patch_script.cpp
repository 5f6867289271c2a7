/*
 * Chooses, when the program is built, which patch script and start command this system uses:
 * PowerShell on Windows, /bin/sh everywhere else.
 */
#include "platform/patch_script.h"

namespace platform {

PatchScript patchScript() {
#ifdef Q_OS_WIN
  return windowsPatchScript();
#else
  return posixPatchScript();
#endif
}

DetachedStart patchScriptStart(const QString& scriptPath, const PatchScriptArguments& arguments) {
#ifdef Q_OS_WIN
  return windowsPatchScriptStart(scriptPath, arguments);
#else
  return posixPatchScriptStart(scriptPath, arguments);
#endif
}

}  // namespace platform
