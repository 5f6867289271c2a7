// The patch script as Windows PowerShell runs it. Its text is built on every system so that it
// can be looked at here; only a Windows build starts it.
#include <QStringList>

#include "platform/patch_script.h"

namespace platform {

namespace {

// Run with -File: every path arrives as a parameter and is used with -LiteralPath, never pasted
// into the script's text.
const char kScript[] = R"PS(param(
  [string]$Archive, [string]$Staging, [string]$Dir, [string]$Program, [string]$ResultFile,
  [string]$Sha256, [int]$ProcessId, [int]$Delay, [int]$Wait
)
$ErrorActionPreference = 'Stop'
$files = Join-Path $Staging 'files'
$list = Join-Path $Staging 'files.list'
$backup = $null
$manifest = $null

function Log([string]$Text) {
  Write-Output ((Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $Text)
}

function Report([string]$Result) {
  $part = $ResultFile + '.part'
  Set-Content -LiteralPath $part -Value @("sha256=$Sha256", "result=$Result") -Encoding UTF8
  Move-Item -LiteralPath $part -Destination $ResultFile -Force
}

function Restart-Program {
  if (-not (Test-Path -LiteralPath $Program -PathType Leaf)) {
    Log "not restarted: $Program is missing"
    return
  }
  try {
    $p = Start-Process -FilePath $Program -WorkingDirectory $Dir -PassThru
    Log "restarted: $Program (process $($p.Id))"
  } catch {
    Log "not restarted: $($_.Exception.Message)"
  }
}

# Nothing in the program folder has changed.
function Give-Up([string]$Code, [string]$Why) {
  Log "not applied: $Why"
  Report "not applied: $Code $Why"
  Remove-Item -LiteralPath $Staging -Recurse -Force -ErrorAction SilentlyContinue
  Restart-Program
  exit 1
}

function Roll-Back([string]$Why) {
  Log "failed: $Why"
  Log "rolling back from $backup"
  $lines = @(Get-Content -LiteralPath $manifest -Encoding UTF8)
  [array]::Reverse($lines)
  $whole = $true
  foreach ($line in $lines) {
    $what, $rel = $line -split "`t", 2
    $target = Join-Path $Dir $rel
    try {
      switch ($what) {
        'made-folder' { if (Test-Path -LiteralPath $target) { Remove-Item -LiteralPath $target -Recurse -Force } }
        'added' { if (Test-Path -LiteralPath $target) { Remove-Item -LiteralPath $target -Force } }
        'replaced' { Copy-Item -LiteralPath (Join-Path $backup $rel) -Destination $target -Force }
      }
    } catch {
      $whole = $false
      Log "could not restore ${rel}: $($_.Exception.Message)"
    }
  }
  if ($whole) { Log 'rolled back' } else { Log 'roll-back incomplete' }
  Log "not applied: $Why"
  Report "not applied: replace-failed $Why"
  Remove-Item -LiteralPath $Staging -Recurse -Force -ErrorAction SilentlyContinue
  Restart-Program
  exit 1
}

Log "archive: $Archive"
Log "program: $Program"
Start-Sleep -Seconds $Delay
try { Wait-Process -Id $ProcessId -Timeout $Wait -ErrorAction Stop } catch { }
if (Get-Process -Id $ProcessId -ErrorAction SilentlyContinue) {
  Log "not applied: program $ProcessId still running after ${Wait}s"
  Report "not applied: still-running program $ProcessId did not end"
  Remove-Item -LiteralPath $Staging -Recurse -Force -ErrorAction SilentlyContinue
  Log 'not restarted: the program is still running'
  exit 1
}
Log "program $ProcessId has ended"

if (-not (Test-Path -LiteralPath $list -PathType Leaf) -or
    -not (Test-Path -LiteralPath $files -PathType Container)) {
  Give-Up 'staging-missing' 'the staged files are missing'
}
$names = @(Get-Content -LiteralPath $list -Encoding UTF8 | Where-Object { $_ -ne '' })

$stamp = Get-Date -Format 'yyyyMMdd_HHmmss'
$backup = Join-Path $Dir ('backup_before_patch_' + $stamp)
$n = 1
while (Test-Path -LiteralPath $backup) {
  $backup = Join-Path $Dir ('backup_before_patch_' + $stamp + '_' + $n)
  $n++
}
$manifest = Join-Path $backup 'backup_manifest.txt'
$entries = New-Object System.Collections.Generic.List[string]
try {
  New-Item -ItemType Directory -Path $backup | Out-Null
  Log "backup folder: $backup"
  foreach ($rel in $names) {
    $target = Join-Path $Dir $rel
    $item = Get-Item -LiteralPath $target -Force -ErrorAction SilentlyContinue
    if ($null -ne $item -and -not $item.PSIsContainer) {
      $copy = Join-Path $backup $rel
      New-Item -ItemType Directory -Force -Path (Split-Path -Parent $copy) | Out-Null
      Copy-Item -LiteralPath $target -Destination $copy -Force
      $entries.Add("replaced`t$rel")
    } elseif ($null -eq $item) {
      $entries.Add("added`t$rel")
    }
  }
  Set-Content -LiteralPath $manifest -Value $entries.ToArray() -Encoding UTF8
} catch {
  $why = "cannot back up: $($_.Exception.Message)"
  Remove-Item -LiteralPath $backup -Recurse -Force -ErrorAction SilentlyContinue
  Give-Up 'backup-failed' $why
}
Log "backed up $(@($entries | Where-Object { $_.StartsWith('replaced') }).Count) files"

Log 'replacing files'
foreach ($rel in $names) {
  $target = Join-Path $Dir $rel
  try {
    # A junction or link on the way would carry the file out of the program folder.
    $p = $Dir
    foreach ($piece in @($rel -split '/' | Select-Object -SkipLast 1)) {
      $p = Join-Path $p $piece
      $i = Get-Item -LiteralPath $p -Force -ErrorAction SilentlyContinue
      if ($null -ne $i -and ($i.Attributes -band [IO.FileAttributes]::ReparsePoint)) {
        throw "$rel goes through a link"
      }
    }
    $item = Get-Item -LiteralPath $target -Force -ErrorAction SilentlyContinue
    if ($null -ne $item -and $item.PSIsContainer) { throw "$rel is in the way as a folder" }
    $parent = Split-Path -Parent $target
    if (-not (Test-Path -LiteralPath $parent -PathType Container)) {
      if (Test-Path -LiteralPath $parent) { throw "the folder of $rel is a file" }
      $top = $parent
      while (-not (Test-Path -LiteralPath (Split-Path -Parent $top))) { $top = Split-Path -Parent $top }
      Add-Content -LiteralPath $manifest -Value ("made-folder`t" + $top.Substring($Dir.Length).TrimStart('\', '/')) -Encoding UTF8
      New-Item -ItemType Directory -Force -Path $parent | Out-Null
    }
    Move-Item -LiteralPath (Join-Path $files $rel) -Destination $target -Force
    Log "replaced: $rel"
  } catch {
    Roll-Back "cannot put $rel in place: $($_.Exception.Message)"
  }
}

Log "applied: $Archive"
Report 'applied'
Remove-Item -LiteralPath $Staging -Recurse -Force -ErrorAction SilentlyContinue
Restart-Program
exit 0
)PS";

}  // namespace

// As in the sh script, the text is fixed and every run's values arrive as parameters.
// $ErrorActionPreference 'Stop' makes a failing cmdlet throw, and the try blocks around the backup
// and around each replacement catch that; calls given -ErrorAction SilentlyContinue may fail
// quietly. The manifest is written in one Set-Content only after every file is backed up, so a
// backup failure leaves no manifest. Made-folder lines are appended later, during replacement.
// Roll-Back reverses the lines in memory and undoes made folders first, then added files, then
// copies replaced files back.
PatchScript windowsPatchScript() {
  // A QByteArray made from a char array reads up to the first NUL, which here is the array's
  // terminator, so the whole raw string is kept without that NUL.
  return {QStringLiteral("apply_orvane_patch.ps1"), QByteArray(kScript)};
}

// -NoProfile keeps the user's profile script from running first, -ExecutionPolicy Bypass lets the
// unsigned script file run, and -WindowStyle Hidden shows no console. Everything after -File and
// the script path is bound to the script's param block by name. The order of the pairs therefore
// does not matter, but each name must match a parameter there. ProcessId, Delay and Wait are
// declared [int], so their decimal text is converted to numbers.
DetachedStart windowsPatchScriptStart(const QString& scriptPath, const PatchScriptArguments& a) {
  DetachedStart start;
  start.program = QStringLiteral("powershell");
  // With the defaults, Delay 2 and Wait 45, the script sleeps 2 seconds and Wait-Process then
  // waits up to 45 more. Its timeout error is caught and ignored, and Get-Process decides the
  // outcome: if the process is still found, the run is still-running, the staging folder is
  // removed and nothing is restarted. A process already gone makes Wait-Process fail at once, and
  // that is caught the same way.
  start.arguments = {QStringLiteral("-NoProfile"),   QStringLiteral("-ExecutionPolicy"),
                     QStringLiteral("Bypass"),       QStringLiteral("-WindowStyle"),
                     QStringLiteral("Hidden"),       QStringLiteral("-File"),
                     scriptPath,
                     QStringLiteral("-Archive"),     a.archive,
                     QStringLiteral("-Staging"),     a.staging,
                     QStringLiteral("-Dir"),         a.programFolder,
                     QStringLiteral("-Program"),     a.program,
                     QStringLiteral("-ResultFile"),  a.resultFile,
                     QStringLiteral("-Sha256"),      a.sha256,
                     QStringLiteral("-ProcessId"),   QString::number(a.processId),
                     QStringLiteral("-Delay"),       QString::number(a.delaySeconds),
                     QStringLiteral("-Wait"),        QString::number(a.waitSeconds)};
  // Nothing is started here. In the script, each staged name is checked before it is moved. No
  // folder on its way, split at '/', may be a reparse point, and the target may not be a folder. A
  // missing parent is recorded as made-folder at its highest missing level: for a/b/c.dll with
  // neither a nor a/b present, the line is made-folder a, so a roll-back removes all of a.
  return start;
}

}  // namespace platform
