#pragma once
// The script that applies a staged patch after the program has ended: a /bin/sh script here,
// a PowerShell script on Windows (one file per system). Both take the same arguments, always as
// separate arguments and never pasted into the script's text, and do the same steps:
//
//   wait for the program to end (giving up, with nothing touched, when it does not);
//   back up every file the patch replaces into backup_before_patch_<time>, listing in its
//   backup_manifest.txt each file replaced or added and each folder made;
//   rename the staged files into place one by one;
//   on any failure restore the backup exactly (replaced files back, added files and made
//   folders removed);
//   keep the program's run bit, restart the program (the new one, or the previous one after a
//   roll-back) and write the outcome to the result file.
//
// Every log line starts with the local time; the log names the archive, the backup folder,
// each step, "applied" or "not applied: <why>", and "restarted" or "not restarted: <why>".
// The result file holds "sha256=<digest>", "result=applied" or "result=not applied: <code>
// <detail>" (codes: still-running, staging-missing, backup-failed, replace-failed), and
// "restarted=yes" or "restarted=no".
#include <QByteArray>
#include <QString>

#include "platform/detached_process.h"

namespace platform {

struct PatchScriptArguments {
  QString archive;        // for the log only: the staged files are what is applied
  QString staging;        // holds files/ and files.list
  QString programFolder;
  QString program;
  QString resultFile;
  QString sha256;         // the archive's digest, echoed into the result file
  qint64 processId = 0;
  int delaySeconds = 2;
  int waitSeconds = 45;
};

struct PatchScript {
  QString fileName;  // "apply_orvane_patch.sh" or "apply_orvane_patch.ps1"
  QByteArray text;
};

// This system's script and how it is started.
PatchScript patchScript();
DetachedStart patchScriptStart(const QString& scriptPath, const PatchScriptArguments& arguments);

// Both forms, so that each can be looked at on any system.
PatchScript posixPatchScript();
DetachedStart posixPatchScriptStart(const QString& scriptPath, const PatchScriptArguments& a);
PatchScript windowsPatchScript();
DetachedStart windowsPatchScriptStart(const QString& scriptPath, const PatchScriptArguments& a);

}  // namespace platform
