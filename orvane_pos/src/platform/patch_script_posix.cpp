// The patch script as /bin/sh runs it.
#include "platform/patch_script.h"

#include <QStringList>

namespace platform {

namespace {

// Every path arrives as an argument and every expansion is quoted. The file list holds no
// control characters (the archive check refuses such names), so it reads line by line.
const char kScript[] = R"SH(#!/bin/sh
# Arguments: archive, staging folder, program folder, program path, process id, delay and
# wait (seconds), result file, archive digest.
archive=$1
staging=$2
dir=$3
program=$4
pid=$5
delay=$6
limit=$7
result=$8
digest=$9
list="$staging/files.list"
files="$staging/files"
tab=$(printf '\t')
backup=
manifest=

log() {
  printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*"
}

report() {
  { printf 'sha256=%s\n' "$digest"; printf 'result=%s\n' "$1"; } > "$result.part" &&
    mv -f "$result.part" "$result"
}

restart() {
  if [ ! -f "$program" ]; then
    log "not restarted: $program is missing"
    return
  fi
  [ -x "$program" ] || chmod a+x "$program"
  "$program" </dev/null >/dev/null 2>&1 &
  child=$!
  sleep 1
  if kill -0 "$child" 2>/dev/null; then
    log "restarted: $program (process $child)"
    return
  fi
  wait "$child"
  code=$?
  if [ "$code" -eq 126 ] || [ "$code" -eq 127 ]; then
    log "not restarted: $program cannot be started (exit $code)"
  else
    log "restarted: $program (it ended with $code)"
  fi
}

# Nothing in the program folder has changed.
give_up() {
  log "not applied: $2"
  report "not applied: $1 $2"
  rm -rf "$staging"
  restart
  exit 1
}

# True when a folder on the way from the program folder to the file is a symbolic link.
through_link() {
  rest=$1
  p=$dir
  while :; do
    case $rest in
      */*) piece=${rest%%/*}; rest=${rest#*/} ;;
      *) return 1 ;;
    esac
    p="$p/$piece"
    if [ -L "$p" ]; then return 0; fi
  done
}

roll_back() {
  log "failed: $1"
  log "rolling back from $backup"
  whole=yes
  sed -n '1!G;h;$p' "$manifest" > "$backup/backup_manifest.reverse" || whole=no
  while IFS="$tab" read -r what rel; do
    target="$dir/$rel"
    case $what in
      made-folder) rm -rf "$target" || whole=no ;;
      added) rm -f "$target" || whole=no ;;
      replaced)
        if cp -P -p "$backup/$rel" "$target.rollback.$$" && rm -f "$target" &&
           mv -f "$target.rollback.$$" "$target"; then
          :
        else
          whole=no
          log "could not restore $rel"
        fi ;;
    esac
  done < "$backup/backup_manifest.reverse"
  rm -f "$backup/backup_manifest.reverse"
  if [ "$whole" = yes ]; then log "rolled back"; else log "roll-back incomplete"; fi
  log "not applied: $1"
  report "not applied: replace-failed $1"
  rm -rf "$staging"
  restart
  exit 1
}

log "archive: $archive"
log "program: $program"
sleep "$delay"
waited=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$waited" -ge "$limit" ]; then
    log "not applied: program $pid still running after ${limit}s"
    report "not applied: still-running program $pid did not end"
    rm -rf "$staging"
    log "not restarted: the program is still running"
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
log "program $pid has ended"

if [ ! -f "$list" ] || [ ! -d "$files" ]; then
  give_up staging-missing "the staged files are missing"
fi

stamp=$(date +%Y%m%d_%H%M%S)
backup="$dir/backup_before_patch_$stamp"
n=1
while [ -e "$backup" ]; do
  backup="$dir/backup_before_patch_${stamp}_$n"
  n=$((n + 1))
done
mkdir "$backup" || give_up backup-failed "cannot make $backup"
manifest="$backup/backup_manifest.txt"
log "backup folder: $backup"
: > "$manifest" || give_up backup-failed "cannot write $manifest"
count=0
while IFS= read -r rel; do
  [ -n "$rel" ] || continue
  target="$dir/$rel"
  if [ -L "$target" ] || [ -f "$target" ]; then
    if mkdir -p "$(dirname "$backup/$rel")" && cp -P -p "$target" "$backup/$rel" &&
       printf 'replaced\t%s\n' "$rel" >> "$manifest"; then
      count=$((count + 1))
    else
      rm -rf "$backup"
      give_up backup-failed "cannot back up $rel"
    fi
  elif [ ! -e "$target" ]; then
    printf 'added\t%s\n' "$rel" >> "$manifest" || { rm -rf "$backup"; give_up backup-failed "cannot write $manifest"; }
  fi
done < "$list"
log "backed up $count files"

log "replacing files"
while IFS= read -r rel; do
  [ -n "$rel" ] || continue
  target="$dir/$rel"
  if through_link "$rel"; then roll_back "$rel goes through a symbolic link"; fi
  if [ -e "$target" ] && [ ! -L "$target" ] && [ ! -f "$target" ]; then
    roll_back "$rel is in the way as a folder or device"
  fi
  parent=$(dirname "$target")
  if [ ! -d "$parent" ]; then
    if [ -e "$parent" ] || [ -L "$parent" ]; then roll_back "the folder of $rel is a file"; fi
    top=$parent
    while [ ! -e "$(dirname "$top")" ]; do top=$(dirname "$top"); done
    printf 'made-folder\t%s\n' "${top#"$dir"/}" >> "$manifest"
    mkdir -p "$parent" || roll_back "cannot make the folder of $rel"
  fi
  # A link where the file goes is replaced, never written through.
  if [ -L "$target" ]; then rm -f "$target" || roll_back "cannot remove the link $rel"; fi
  mv -f "$files/$rel" "$target" || roll_back "cannot put $rel in place"
  log "replaced: $rel"
done < "$list"

# The program keeps (or gets) its run bit, whatever mode the archive gave it.
if [ -f "$program" ] && [ ! -x "$program" ]; then chmod a+x "$program"; fi
log "applied: $archive"
report applied
rm -rf "$staging"
restart
exit 0
)SH";

}  // namespace

// The script text is fixed. No path, process id or digest is ever written into it, so every run's
// values reach it only as $1 to $9. If backup_before_patch_<stamp> already exists, it tries
// <stamp>_1, then <stamp>_2 and so on. The result file is first written as <result>.part and then
// renamed over the old one, so a reader sees either the previous outcome or the whole new one,
// never part of it.
PatchScript posixPatchScript() {
  // A QByteArray made from a char array reads up to the first NUL, which here is the array's
  // terminator, so the whole raw string is kept without that NUL.
  return {QStringLiteral("apply_orvane_patch.sh"), QByteArray(kScript)};
}

// Builds the command that runs the script: /bin/sh with the script's path first. The script
// therefore needs no run bit, and its own #! line does not choose the shell. There are exactly
// nine values, the most sh reaches as $1 to $9 without braces; a tenth would need ${10} in the
// script.
DetachedStart posixPatchScriptStart(const QString& scriptPath, const PatchScriptArguments& a) {
  DetachedStart start;
  start.program = QStringLiteral("/bin/sh");
  // The order must match the script's assignments: archive, staging, dir, program, pid, delay,
  // limit, result, digest. Swapping two shifts every later one. With the defaults, delay 2 and
  // wait 45, the script sleeps 2 seconds and then checks the process once a second with kill -0.
  // If the process is still alive after 45 checks, the script reports still-running and exits
  // without restarting, because the old program still runs.
  start.arguments = {scriptPath,
                     a.archive,
                     a.staging,
                     a.programFolder,
                     a.program,
                     QString::number(a.processId),
                     QString::number(a.delaySeconds),
                     QString::number(a.waitSeconds),
                     a.resultFile,
                     a.sha256};
  // Nothing is started here. If a replacement fails, roll_back reverses the manifest with sed, so
  // entries are undone newest first. Made folders, recorded during replacement after every backup
  // entry, are removed with whatever was moved into them; added files are deleted. Each replaced
  // file is copied from the backup to <target>.rollback.<pid> and renamed over the target, so the
  // target changes in one rename.
  return start;
}

}  // namespace platform
