// Helper links of the scale service: the streaming bridge program and polled helper programs.
#include "services/scale_service/scale_service.h"

#include "models/row_reader.h"
#include "platform/process_group.h"

#include <QProcess>
#include <QStringDecoder>

namespace {

// Splits a byte stream into lines at LF, CR LF or a lone CR, as the bridge may write any.
class LineSplitter {
 public:
  // Returns only lines completed by this chunk and keeps the unfinished tail in pending_. After a
  // CR, one following LF is swallowed so CR LF ends one line, not two: "a\r\nb\rc" gives "a", "b"
  // and leaves "c" pending. "\n\n" gives two empty lines, which the handlers drop after trimming.
  QList<QByteArray> feed(const QByteArray& bytes) {
    QList<QByteArray> lines;
    for (char c : bytes) {
      if (c == '\n') {
        if (afterCr_) {
          afterCr_ = false;
          continue;
        }
        lines.append(pending_);
        pending_.clear();
      } else if (c == '\r') {
        lines.append(pending_);
        pending_.clear();
        afterCr_ = true;
        continue;
      } else {
        pending_.append(c);
      }
      afterCr_ = false;
    }
    return lines;
  }

  // Called when the process finishes, so a last line without a terminator is still delivered; it
  // also resets the CR state for reuse.
  QList<QByteArray> flush() {
    QList<QByteArray> lines;
    if (!pending_.isEmpty()) lines.append(pending_);
    pending_.clear();
    afterCr_ = false;
    return lines;
  }

 private:
  QByteArray pending_;
  // True only right after a CR, across chunk boundaries too, so a CR LF split over two reads still
  // ends a single line.
  bool afterCr_ = false;
};

// Invalid UTF-8 becomes replacement characters instead of failing, so one bad byte never drops a
// streamed line.
QString lenientUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// Any decoding error yields nullopt; the polled helper treats that as a failed run, not as text to
// parse.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

bool isHelperLink(const std::optional<ScaleConnectionSettings>& s) {
  return s && s->protocolType == QLatin1String("helper");
}

}  // namespace

// The check result decides both the status and the mode: a missing program stops here with the
// missing status, otherwise the ready status is emitted before the bridge or poll is started. Baud
// is zeroed as this link has no serial rate.
void ScaleService::_connectHelper(const ScaleConnectionSettings& settings) {
  // Started right after its check, before anything else runs on this thread.
  std::optional<platform::CheckedProgram> program =
      kalvor_helper::checkScaleHelper(settings.portName, _helpers);
  const bool present = program.has_value();

  _activePort = settings.portName;
  _activeSettings = settings;
  _baud = 0;
  _weightPattern = weight_frames::compileWeightPattern(settings.weightRegex);
  _resetLinkReadingState();
  _linkUp = present;
  if (!present) {
    _statusText = scale_texts::kHelperMissing;
    _emit();
    return;
  }
  _statusText = scale_texts::kHelperReady;
  _emit();
  if (kalvor_helper::isStreamingBridge(program->path())) {
    _startBridgeStream(*program, settings);
  } else {
    // The program just checked is handed over so the first poll does not check it a second time.
    _pollScaleHelper(std::move(program));
    _startPoll(PollMode::helper);
  }
}

void ScaleService::_startBridgeStream(const platform::CheckedProgram& program,
                                      const ScaleConnectionSettings& settings) {
  // Every callback below compares this with _linkGeneration, so output or exits of a process from
  // a replaced or closed link change nothing.
  const quint64 generation = _linkGeneration;
  auto* process = new QProcess(this);
  platform::startCheckedProgram(*process, program);
  process->setArguments({QStringLiteral("stdcall"), QStringLiteral("--ip"),
                         kalvor_helper::kalvorIpFromHelperPort(settings.portName),
                         QStringLiteral("--stream"), QStringLiteral("--interval"),
                         QStringLiteral("120")});
  _helperProcess = process;

  // One splitter per stream, shared by the read and finish handlers so partial lines carry over
  // between them.
  auto out = std::make_shared<LineSplitter>();
  auto err = std::make_shared<LineSplitter>();
  auto deliver = [this, generation](const QList<QByteArray>& lines, bool errorOutput) {
    for (const QByteArray& line : lines) {
      // Checked per line: once the link changes mid-batch, the remaining lines are dropped.
      if (generation != _linkGeneration) return;
      if (errorOutput) {
        _handleBridgeErrorLine(lenientUtf8(line));
      } else {
        _handleBridgeLine(lenientUtf8(line));
      }
    }
  };

  connect(process, &QProcess::started, this, [this, generation, settings] {
    if (generation != _linkGeneration) return;
    _activePort = settings.portName;
    _activeSettings = settings;
    _linkUp = true;
    _statusText = scale_texts::kBridgeWaiting;
    _emit();
    _startWatchdog(settings.portName);
  });
  connect(process, &QProcess::readyReadStandardOutput, this, [process, out, deliver] {
    deliver(out->feed(process->readAllStandardOutput()), false);
  });
  connect(process, &QProcess::readyReadStandardError, this, [process, err, deliver] {
    deliver(err->feed(process->readAllStandardError()), true);
  });
  // Drains what is still buffered and flushes unterminated lines before judging the exit; a
  // process that is no longer _helperProcess is ignored.
  connect(process, &QProcess::finished, this,
          [this, generation, process, out, err, deliver, settings](int exitCode,
                                                                   QProcess::ExitStatus status) {
            deliver(out->feed(process->readAllStandardOutput()) + out->flush(), false);
            deliver(err->feed(process->readAllStandardError()) + err->flush(), true);
            if (generation != _linkGeneration || process != _helperProcess) return;
            _onBridgeFinished(process, exitCode, status == QProcess::CrashExit, settings);
          });
  connect(process, &QProcess::errorOccurred, this,
          [this, generation, process](QProcess::ProcessError error) {
            // Only a failed start is handled here, as Qt emits no finished signal for it; other
            // errors end in the finished handler.
            if (error != QProcess::FailedToStart) return;
            if (generation != _linkGeneration || process != _helperProcess) return;
            _helperProcess.clear();
            process->disconnect(this);
            process->deleteLater();
            _connected = _linkUp = _stable = false;
            _statusText = scale_texts::kHelperStartFailed;
            _emit();
          });
  process->start();
}

void ScaleService::_handleBridgeLine(const QString& rawLine) {
  // Lines from a bridge that outlives a switch to another link type are ignored.
  if (!isHelperLink(_activeSettings)) return;
  const QString line = rawLine.trimmed();
  if (line.isEmpty()) return;
  _rawSample = line.right(weight_frames::kRawSampleLimit);
  // Any non-empty line counts as data for the watchdog, even one that yields no weight.
  _markLinkData();
  if (const auto kg = kalvor_helper::parseHelperWeight(line)) {
    _activePort = _activeSettings->portName;
    _linkUp = true;
    // Bridge weights carry no motion word and are taken as stable.
    _applyScaleReading(true, *kg);
  } else if (line.contains(QLatin1String("Connect=0")) ||
             line.contains(QLatin1String("LoadIni=0"))) {
    _linkUp = true;
  }
}

// Error output only updates the raw sample and link flag; it does not count as data for the
// watchdog.
void ScaleService::_handleBridgeErrorLine(const QString& rawLine) {
  const QString line = rawLine.trimmed();
  if (line.isEmpty()) return;
  _rawSample = line.right(weight_frames::kRawSampleLimit);
  _linkUp = true;
}

void ScaleService::_onBridgeFinished(QProcess* process, int exitCode, bool crashed,
                                     const ScaleConnectionSettings& settings) {
  _helperProcess.clear();
  process->disconnect(this);
  process->deleteLater();
  _connected = _linkUp = _stable = false;
  _statusText = (exitCode != 0 || crashed) ? scale_texts::kBridgeFailedExit
                                           : scale_texts::kBridgeEnded;
  _emit();
  // The same settings are reused for the retry, so a bridge that exits is restarted while auto
  // reconnect is on.
  if (_autoReconnect) _scheduleReconnect(settings, settings.portName);
}

void ScaleService::_pollScaleHelper(std::optional<platform::CheckedProgram> program) {
  // A poll still running blocks a new one; the flag is cleared only in the finish or failed-start
  // handlers.
  if (!isHelperLink(_activeSettings) || _helperPollRunning) return;
  // Checked at every run, right before it starts (the connect hands over the program it has
  // just checked).
  if (!program) program = kalvor_helper::checkScaleHelper(_activePort, _helpers);
  if (!program) {
    _connected = _linkUp = _stable = false;
    _statusText = scale_texts::kHelperMissing;
    _emit();
    return;
  }
  _helperPollRunning = true;
  const quint64 generation = _linkGeneration;
  auto* process = new QProcess(this);
  platform::startCheckedProgram(*process, *program);
  process->setArguments(
      {QStringLiteral("stdcall"), kalvor_helper::kalvorIpFromHelperPort(_activePort)});
  _helperPollProcess = process;

  // Shared with the finish handler so a run stopped by the time limit counts as a failure (exit
  // code -1) whatever code it returned.
  auto killed = std::make_shared<bool>(false);
  // Parented to the process so it is deleted with it; started only once the process has started,
  // so the limit covers run time alone.
  auto* limit = new QTimer(process);
  limit->setSingleShot(true);
  connect(limit, &QTimer::timeout, process, [process, killed] {
    // A helper that hangs is stopped with everything it started.
    *killed = true;
    platform::killProcessGroup(*process);
  });
  connect(process, &QProcess::started, limit, [limit, this] { limit->start(_timings.helperRunLimit); });
  connect(process, &QProcess::finished, this,
          [this, generation, process, killed](int, QProcess::ExitStatus) {
            if (generation != _linkGeneration || process != _helperPollProcess) return;
            _onHelperPollFinished(process, *killed);
          });
  connect(process, &QProcess::errorOccurred, this,
          [this, generation, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            if (generation != _linkGeneration || process != _helperPollProcess) return;
            _helperPollProcess.clear();
            process->disconnect(this);
            process->deleteLater();
            _connected = _linkUp = _stable = false;
            _statusText = scale_texts::kHelperStartFailed;
            _emit();
            _helperPollRunning = false;
          });
  process->start();
}

void ScaleService::_onHelperPollFinished(QProcess* process, bool killed) {
  _helperPollProcess.clear();
  process->disconnect(this);
  const int exitCode =
      killed || process->exitStatus() == QProcess::CrashExit ? -1 : process->exitCode();
  const std::optional<QString> out = strictUtf8(process->readAllStandardOutput());
  const std::optional<QString> err = strictUtf8(process->readAllStandardError());
  process->deleteLater();
  _helperPollRunning = false;

  // Output that is not valid UTF-8 is reported as a start failure, with no attempt to parse it.
  if (!out || !err) {
    _connected = _linkUp = _stable = false;
    _statusText = scale_texts::kHelperStartFailed;
    _emit();
    return;
  }
  QStringList parts;
  // Trimmed stdout and stderr, empty ones skipped, joined by a newline: stdout "1.250" and empty
  // stderr give "1.250".
  for (const QString& part : {out->trimmed(), err->trimmed()}) {
    if (!part.isEmpty()) parts.append(part);
  }
  const QString text = parts.join(QLatin1Char('\n'));
  _rawSample = text.right(weight_frames::kRawSampleLimit);
  _lastDataAt = models::nowLocal();

  const std::optional<double> kg = kalvor_helper::parseHelperWeight(text);
  // A weight counts only with exit code 0; a parsed number from a failed or killed run is
  // discarded.
  if (exitCode == 0 && kg) {
    _linkUp = true;
    _applyScaleReading(true, *kg);
    return;
  }
  // The helper did run, so the link stays up while the scale counts as disconnected; no output at
  // all is told apart from output without a weight.
  _connected = false;
  _linkUp = true;
  _stable = false;
  _statusText = text.isEmpty() ? scale_texts::kHelperReadFailed : scale_texts::kHelperNoValidWeight;
  _emit();
}
