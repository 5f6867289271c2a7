// Lifecycle of the scale service: start and stop, publishing, timers, disconnects, the manual
// weight and link tests. The links themselves are in scale_service_links.cpp and
// scale_service_helper.cpp, the data side in scale_service_data.cpp.
#include "services/scale_service/scale_service.h"

#include "models/row_reader.h"
#include "platform/process_group.h"
#include "platform/serial_ports.h"
#include "services/scale_service/serial_link.h"

#include <QProcess>
#include <QTcpSocket>

#include <cmath>

using namespace std::chrono;

namespace {

bool isHelperProtocol(const std::optional<ScaleConnectionSettings>& s) {
  return s && s->protocolType == QLatin1String("helper");
}

bool isNetworkLink(const std::optional<ScaleConnectionSettings>& s) {
  if (!s) return false;
  return s->protocolType == QLatin1String("network") ||
         s->portName.trimmed().startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

// How long the service, when it goes, waits for its background threads to close their ports.
constexpr milliseconds kExitWait{1500};

}  // namespace

struct ScaleService::ProbeWait {
  ScaleConnectionSettings settings;
  QString name;
  std::function<void(const ScaleProbeResult&)> done;
  quint64 startSequence = 0;
  QTimer* timer = nullptr;
  bool finished = false;
};

ScaleTimings ScaleTimings::scaled(double factor) const {
  auto scale = [factor](ms value) {
    return ms(std::max<long long>(1, std::llround(static_cast<double>(value.count()) * factor)));
  };
  ScaleTimings t = *this;
  t.reconnectDelay = scale(reconnectDelay);
  t.watchdogInterval = scale(watchdogInterval);
  t.silenceLimit = scale(silenceLimit);
  t.silenceCooldown = scale(silenceCooldown);
  t.disconnectCooldown = scale(disconnectCooldown);
  t.pollInterval = scale(pollInterval);
  t.probeWait = scale(probeWait);
  t.helperPollInterval = scale(helperPollInterval);
  t.helperRunLimit = scale(helperRunLimit);
  t.tcpConnectTimeout = scale(tcpConnectTimeout);
  t.freshReadingLimit = scale(freshReadingLimit);
  return t;
}

void ScaleServiceOptions::keepOffSystemSerialPorts() {
  listSerialPorts = [] { return QStringList(); };
  serialDevicePath = [](const QString& port) {
    return port.startsWith(QLatin1Char('/')) ? port : QString();
  };
}

ScaleService::ScaleService(QObject* parent) : ScaleService(ScaleServiceOptions{}, parent) {}

ScaleService::ScaleService(const ScaleServiceOptions& options, QObject* parent)
    : QObject(parent),
      _timings(options.timings),
      _helpers(options.helpers),
      _listSerialPorts(options.listSerialPorts ? options.listSerialPorts
                                               : std::function<QStringList()>(
                                                     platform::systemSerialPorts)),
      _serialDevicePath(options.serialDevicePath
                            ? options.serialDevicePath
                            : std::function<QString(const QString&)>(platform::serialDevicePath)),
      _weightPattern(weight_frames::compileWeightPattern(QString())) {
  qRegisterMetaType<ScaleReading>();
  _reconnectTimer.setSingleShot(true);
  connect(&_reconnectTimer, &QTimer::timeout, this, &ScaleService::_onReconnectTick);
  connect(&_watchdogTimer, &QTimer::timeout, this, &ScaleService::_onWatchdogTick);
  // The first request to a network scale must not go out before its line has been quiet for the
  // frame gap (a coarse timer may fire 5 % early).
  _pollTimer.setTimerType(Qt::PreciseTimer);
  connect(&_pollTimer, &QTimer::timeout, this, &ScaleService::_onPollTick);
  // It measures the line, not the screen: a coarse timer may be late by 5 %, which would charge
  // a weight 125 ms older than allowed.
  _freshTimer.setSingleShot(true);
  _freshTimer.setTimerType(Qt::PreciseTimer);
  connect(&_freshTimer, &QTimer::timeout, this, &ScaleService::_onReadingStale);
}

ScaleService::~ScaleService() {
  // From here on nothing a background thread posts reaches this object, so exit never depends
  // on a thread ending: a connect whose port open blocks (a driver that hangs) is abandoned
  // after a short wait and finishes, or not, on its own. Readers and jobs are still given that
  // wait to close their ports properly.
  _postBox->close();
  if (_connectCancel) _connectCancel->store(true);
  if (_serial) _closingSerialLinks.push_back(std::move(_serial));
  for (const auto& link : _closingSerialLinks) link->requestStop();
  const auto deadline = steady_clock::now() + kExitWait;
  const auto left = [deadline] {
    return std::max(milliseconds(0), duration_cast<milliseconds>(deadline - steady_clock::now()));
  };
  for (const auto& link : _closingSerialLinks) link->finished()->waitFor(left());
  _jobs.waitAll(left());
  _closingSerialLinks.clear();
  // Helper processes, running or on their way out: kill them and their children now.
  for (QProcess* p : findChildren<QProcess*>()) {
    p->disconnect(this);
    platform::killProcessGroup(*p);
    if (p->state() != QProcess::NotRunning) p->waitForFinished(2000);
    delete p;
  }
}

// ---------------------------------------------------------------------------------------------
// Public operations

void ScaleService::start(bool autoReconnect,
                         const std::optional<ScaleConnectionSettings>& settings) {
  _liveLink = LiveLink{autoReconnect, settings};
  _start(autoReconnect, settings);
}

void ScaleService::_start(bool autoReconnect,
                          const std::optional<ScaleConnectionSettings>& settings) {
  _autoReconnect = autoReconnect;
  _failPendingProbes();
  ++_startSequence;
  _stopSerial();
  // A new link must not inherit the old one's weight on any screen.
  _emit();
  if (isHelperProtocol(settings)) {
    _connectHelper(*settings);
  } else if (isNetworkLink(settings)) {
    _connectNetwork(*settings);
  } else {
    _connectConfiguredPort(settings ? settings->portName : QString(), settings);
  }
}

void ScaleService::stop() {
  _liveLink.reset();
  _failPendingProbes();
  ++_startSequence;
  _stopSerial();
  _emit();
}

void ScaleService::setManualWeight(double kg) {
  const bool valid = std::isfinite(kg);
  _manual = ManualWeight{valid && kg > 0 ? kg : 0, valid && kg >= 0, models::nowLocal()};
  _emit();
}

ScaleReading ScaleService::current() const {
  ScaleReading r;
  if (_manual) {
    r.weight = _manual->weight;
    r.stable = _manual->stable;
    r.connected = true;
    r.statusText = scale_texts::kManualWeight;
    r.linkUp = true;
    r.lastDataAt = _manual->at;
    r.manual = true;
    return r;
  }
  r.weight = _weight;
  r.stable = _stable;
  r.connected = _connected;
  r.statusText = _statusText;
  r.linkUp = _linkUp;
  r.rawSample = _rawSample;
  r.activePort = _activePort;
  r.baudRate = _baud;
  r.lastDataAt = _lastDataAt;
  return r;
}

bool ScaleService::weightIsFresh() const {
  if (_manual || !_frameAt) return true;
  return steady_clock::now() - *_frameAt <= _timings.freshReadingLimit;
}

std::optional<ParsedScaleBarcode> ScaleService::parseBarcode(const QString& text,
                                                             const QStringList& scaleCodes) {
  return parseScaleBarcode(text, scaleCodes);
}

std::optional<ParsedWeightFrame> ScaleService::parseWeight(const QString& line,
                                                           const QString& pattern) {
  return weight_frames::parseWeight(line, pattern);
}

std::optional<double> ScaleService::parseHelperWeight(const QString& text) {
  return kalvor_helper::parseHelperWeight(text);
}

QString ScaleService::normalizeKalvorIp(const QString& text) {
  return kalvor_helper::normalizeKalvorIp(text);
}

QString ScaleService::helperPortForKalvorIp(const QString& address) {
  return kalvor_helper::helperPortForKalvorIp(address);
}

QString ScaleService::kalvorIpFromHelperPort(const QString& portName) {
  return kalvor_helper::kalvorIpFromHelperPort(portName);
}

bool ScaleService::kalvorBridgeAvailable() const {
  return kalvor_helper::kalvorBridgeAvailable(_helpers);
}

// ---------------------------------------------------------------------------------------------
// Publishing, closing, disconnects

void ScaleService::_emit() {
  // Listeners always receive readings through the event loop, in order, never inside the
  // operation that produced them.
  QMetaObject::invokeMethod(
      this, [this, reading = current()] { Q_EMIT readingPublished(reading); },
      Qt::QueuedConnection);
}

void ScaleService::_resetLinkReadingState() {
  _connected = false;
  _stable = false;
  _weight = 0;
  _rawSample.clear();
  _lastWeights.clear();
  _lastDataAt.reset();
  _linkDataAt.reset();
  _linkOpenedAt.reset();
  _frameAt.reset();
  _freshTimer.stop();
}

void ScaleService::_resetFraming() { _binaryBuffer.clear(); }

milliseconds ScaleService::_frameGap() const {
  // Ten character times (ten bits each) at the link's speed, at least the frame gap.
  const auto characters = _baud > 0 ? milliseconds((100'000 + _baud - 1) / _baud) : milliseconds(0);
  return std::max(_timings.frameGap, characters);
}

void ScaleService::_stopSerial() {
  _reconnectTimer.stop();
  _watchdogTimer.stop();
  _pollTimer.stop();
  _pollMode = PollMode::none;
  _safeClose();
  _activePort.clear();
  _activeSettings.reset();
  _serialRequest.reset();
  _baud = 0;
  _helperPollRunning = false;
  _resetLinkReadingState();
  _manual.reset();
  _linkUp = false;
  _resetFraming();
  _weightPattern = weight_frames::compileWeightPattern(QString());
  _statusText = scale_texts::kNotConnected;
}

void ScaleService::_safeClose() {
  ++_linkGeneration;
  if (_connectCancel) {
    _connectCancel->store(true);
    _connectCancel.reset();
  }
  if (_serial) {
    // The reader closes the port itself within one round; it is joined when it reports back.
    _serial->requestStop();
    _closingSerialLinks.push_back(std::move(_serial));
  }
  if (_socket) {
    QTcpSocket* socket = _socket.data();
    _socket.clear();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  for (QPointer<QProcess>* slot : {&_helperProcess, &_helperPollProcess}) {
    if (QProcess* process = slot->data()) {
      slot->clear();
      process->disconnect(this);
      _dropProcess(process);
    }
  }
}

void ScaleService::_dropProcess(QProcess* process) {
  platform::killProcessGroup(*process);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
  } else {
    // Deleting a running QProcess waits for it; let it be reaped first.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
  }
}

void ScaleService::_handleDisconnected(const QString& port, const QString& status,
                                       std::optional<milliseconds> cooldown) {
  std::optional<ScaleConnectionSettings> remembered = _activeSettings;
  QString preferredPort = port;
  if (_serialRequest) {
    // A serial link is reopened as it was asked for: the configured port first. The port that
    // happened to open (another port listed by the system) must not become the scale's port.
    remembered = _serialRequest->settings;
    preferredPort = _serialRequest->preferredPort;
  }
  _cooldowns.insert(port, steady_clock::now() + cooldown.value_or(_timings.disconnectCooldown));

  // A weight the cashier typed stays on the screen when the link behind it drops.
  const std::optional<ManualWeight> manual = _manual;
  _stopSerial();
  _manual = manual;
  _statusText = status;
  _emit();
  if (_autoReconnect) _scheduleReconnect(remembered, preferredPort);
}

void ScaleService::_scheduleReconnect(const std::optional<ScaleConnectionSettings>& settings,
                                      const QString& preferredPort) {
  _reconnectSettings = settings;
  _reconnectPreferredPort = preferredPort;
  _reconnectTimer.start(_timings.reconnectDelay);
}

void ScaleService::_onReconnectTick() {
  const std::optional<ScaleConnectionSettings> settings = _reconnectSettings;
  if (isHelperProtocol(settings)) {
    _connectHelper(*settings);
  } else if (isNetworkLink(settings)) {
    _connectNetwork(*settings);
  } else {
    _connectConfiguredPort(_reconnectPreferredPort, settings);
  }
}

void ScaleService::_startWatchdog(const QString& port) {
  _watchdogPort = port;
  _watchdogTimer.start(_timings.watchdogInterval);
}

void ScaleService::_onWatchdogTick() {
  if (_watchdogPort != _activePort || _activePort.isEmpty()) return;
  // Only a link that has given a reading can fall silent: a scale switched on long after the
  // program keeps the link it was waited for on, and reads from its first frame. After a first
  // reading any data keeps the link open (a scale may send frames that do not read for a while;
  // its weight is no longer charged meanwhile).
  const bool silent =
      _connected && _linkDataAt && steady_clock::now() - *_linkDataAt > _timings.silenceLimit;
  if (silent) {
    _handleDisconnected(_watchdogPort, scale_texts::kSilent, _timings.silenceCooldown);
    return;
  }
  _checkConfiguredPortBack();
}

void ScaleService::_startPoll(PollMode mode, std::optional<milliseconds> first) {
  _pollMode = mode;
  _pollTimer.start(first.value_or(mode == PollMode::helper ? _timings.helperPollInterval
                                                           : _timings.pollInterval));
}

void ScaleService::_onPollTick() {
  if (_pollMode == PollMode::helper) {
    _pollScaleHelper();
    return;
  }
  // The timer fires only after a whole interval without data (each chunk restarts it): a scale
  // that answers requests, or sends only when the weight changes, is asked again and stays
  // connected while it answers, for as long as the link is up. (A network scale's first request
  // comes one frame gap after the connect; from then on the interval is the poll's.)
  if (_pollTimer.interval() != _timings.pollInterval.count()) _pollTimer.start(_timings.pollInterval);
  if (!_serial) return;
  static const QByteArray request("W\r\n");
  _serial->write(request);
}

void ScaleService::_markLinkData() {
  _lastDataAt = models::nowLocal();
  _linkDataAt = steady_clock::now();
  if (_pollMode == PollMode::weightRequest) _pollTimer.start(_timings.pollInterval);
}

// ---------------------------------------------------------------------------------------------
// Link tests

void ScaleService::probe(const ScaleConnectionSettings& settings,
                         std::function<void(const ScaleProbeResult&)> done) {
  auto wait = std::make_shared<ProbeWait>();
  wait->settings = settings;
  wait->name = settings.protocolType == QLatin1String("helper") ? scale_texts::kKalvorName
                                                                : settings.portName;
  wait->done = std::move(done);

  _start(false, settings);
  wait->startSequence = _startSequence;
  wait->timer = new QTimer(this);
  wait->timer->setSingleShot(true);
  connect(wait->timer, &QTimer::timeout, this, [this, wait] { _finishProbe(wait, true); });
  wait->timer->start(_timings.probeWait);
  _probes.push_back(wait);
  _checkProbes();
}

void ScaleService::_checkProbes() {
  // A reading from the link itself, published or not: an empty pan (0 kg) counts, a weight
  // typed by hand does not.
  if (_probes.empty() || !_connected || _weight < 0) return;
  const auto waiting = _probes;
  for (const auto& wait : waiting) {
    if (wait->startSequence == _startSequence) _finishProbe(wait, false);
  }
}

void ScaleService::_failPendingProbes() {
  // A start or stop replaces the link a probe was waiting on: it can no longer succeed, and it
  // must not close the link that replaces it.
  const auto waiting = _probes;
  for (const auto& wait : waiting) _finishProbe(wait, true, true);
}

void ScaleService::_finishProbe(const std::shared_ptr<ProbeWait>& wait, bool timedOut,
                                bool replaced) {
  if (wait->finished) return;
  wait->finished = true;
  std::erase(_probes, wait);
  if (wait->timer != nullptr) {
    wait->timer->stop();
    wait->timer->deleteLater();
    wait->timer = nullptr;
  }

  ScaleProbeResult result;
  // The link's own state, not a weight typed over it.
  const std::optional<ManualWeight> manual = std::exchange(_manual, std::nullopt);
  const ScaleReading reading = current();
  _manual = manual;
  if (!timedOut) {
    const QString raw = reading.rawSample.trimmed();
    result.success = true;
    result.message = scale_texts::kProbeOkPrefix + wait->name + QStringLiteral(" (") +
                     QString::number(reading.weight, 'f', 3) + scale_texts::kProbeOkSuffix;
    result.settings = wait->settings.copyWith(
        {.lastSuccessAt = models::nowLocal(), .lastError = QString(), .rawSample = raw});
    result.reading = reading;
    result.rawSample = raw;
  } else {
    if (!replaced && wait->startSequence == _startSequence) {
      // Still this probe's link: close it and show that it is closed.
      _stopSerial();
      _emit();
    }
    const bool spoke = reading.linkUp && !reading.rawSample.isEmpty();
    const QString error = spoke ? reading.statusText : scale_texts::kProbeNoReadingIn6s;
    result.success = false;
    result.message = spoke ? reading.statusText : scale_texts::kProbeNoReadingFrom + wait->name;
    result.settings = wait->settings.copyWith({.lastError = error, .rawSample = reading.rawSample});
    result.rawSample = reading.rawSample;
  }
  QMetaObject::invokeMethod(
      this, [done = std::move(wait->done), result] { if (done) done(result); },
      Qt::QueuedConnection);
  if (!replaced && wait->startSequence == _startSequence) _restoreLiveLink();
}

void ScaleService::_restoreLiveLink() {
  // A test borrows the service; whatever it found, the link the shop was using comes back (a
  // test may find nothing, and a live scale must not stay dark until the next start-up). Not
  // from inside the data handling that ended the test: on the next turn of the event loop, and
  // only when nothing else has started or stopped a link meanwhile.
  if (!_liveLink) return;
  QMetaObject::invokeMethod(
      this,
      [this, sequence = _startSequence] {
        if (sequence != _startSequence || !_liveLink) return;
        _start(_liveLink->autoReconnect, _liveLink->settings);
      },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Background threads

void ScaleService::_runInBackground(std::function<void()> work) { _jobs.run(std::move(work)); }
