// Serial and network links of the scale service.
#include "services/scale_service/scale_service.h"

#include "platform/serial_ports.h"
#include "services/scale_service/serial_backend.h"
#include "services/scale_service/serial_link.h"

#include <QTcpSocket>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <string.h>
#endif

using namespace std::chrono;

namespace {

const QList<int> kBaudRates{9600, 2400, 4800, 19200, 38400, 115200};

template <typename T>
void appendUnique(QList<T>& list, const T& value) {
  if (!list.contains(value)) list.append(value);
}

}  // namespace

const QList<int>& ScaleService::baudRates() { return kBaudRates; }

// What a serial connect found, handed from its background thread to the service.
struct ScaleService::ConnectOutcome {
  enum class Kind { noCandidate, noneOpened, opened } kind = Kind::noneOpened;
  quint64 generation = 0;
  QString preferredPort;
  std::optional<ScaleConnectionSettings> settings;
  QString configuredPort;  // canonical
  QString port;
  int baud = 0;
  QString parity;
  std::shared_ptr<SerialBackend> backend;
};

// ---------------------------------------------------------------------------------------------
// Serial

void ScaleService::_connectConfiguredPort(const QString& preferredPort,
                                          const std::optional<ScaleConnectionSettings>& settings) {
  // One connect per link; a connect left over from a replaced link does not hold this one up.
  if (_connectingGeneration && *_connectingGeneration == _linkGeneration) return;
  _connectingGeneration = _linkGeneration;
  _statusText = scale_texts::kConnecting;
  _emit();

  const QString configured =
      platform::canonicalSerialPortName(settings ? settings->portName : preferredPort);

  QList<int> bauds;
  if (settings) bauds.append(settings->baudRate);
  for (int b : kBaudRates) appendUnique(bauds, b);

  QStringList parities;
  if (settings) parities.append(settings->parity.trimmed().toLower());
  appendUnique(parities, QStringLiteral("none"));
  appendUnique(parities, QStringLiteral("even"));

  const int dataBits = settings ? settings->dataBits : 8;
  const int stopBits = settings ? settings->stopBits : 1;
  const QHash<QString, SteadyTime> cooldowns = _cooldowns;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  _connectCancel = cancel;
  std::vector<std::shared_ptr<Latch>> closing;
  for (const auto& link : _closingSerialLinks) closing.push_back(link->closed());

  ConnectOutcome base;
  base.generation = _linkGeneration;
  base.preferredPort = preferredPort;
  base.settings = settings;
  base.configuredPort = platform::isSerialPortCandidate(configured) ? configured : QString();

  // Listing and opening ports can take a while on real hardware: off the UI thread.
  _runInBackground([this, box = _postBox, base, configured, bauds, parities, dataBits,
                    stopBits, cooldowns, cancel, closing, listPorts = _listSerialPorts,
                    devicePath = _serialDevicePath]() mutable {
    // Ports of the link before are closed by their readers within one round.
    for (const auto& latch : closing) latch->waitFor(seconds(2));
    ConnectOutcome outcome = std::move(base);
    QStringList listed;
    for (const QString& port : listPorts()) {
      const QString name = platform::canonicalSerialPortName(port);
      if (platform::isSerialPortCandidate(name)) appendUnique(listed, name);
    }
    // The configured port first. The other ports the system lists are tried only while it is
    // missing (a scale on a USB adapter that was pulled out): while it is there, another port
    // could only carry another device, whose numbers must never become weights.
    QStringList candidates;
    const bool hasConfigured = platform::isSerialPortCandidate(configured);
    if (hasConfigured) candidates.append(configured);
    if (!hasConfigured || !platform::serialPortPresent(configured, listed)) {
      for (const QString& name : listed) appendUnique(candidates, name);
    }

    if (candidates.isEmpty()) {
      outcome.kind = ConnectOutcome::Kind::noCandidate;
    } else {
      outcome.kind = ConnectOutcome::Kind::noneOpened;
      for (const QString& port : candidates) {
        const auto until = cooldowns.constFind(port);
        if (until != cooldowns.constEnd() && *until > steady_clock::now()) continue;
        const QString device = devicePath(port);
        for (int baud : bauds) {
          for (const QString& parity : parities) {
            if (cancel->load()) break;
            std::shared_ptr<SerialBackend> backend = makeSerialBackend(device);
            QString error;
            if (!backend->open(device, error)) continue;
            const SerialPortConfig config{baud, dataBits, stopBits, serialParityCode(parity)};
            if (!backend->configure(config, error)) {
              backend->close();
              continue;
            }
            outcome.kind = ConnectOutcome::Kind::opened;
            outcome.port = port;
            outcome.baud = baud;
            outcome.parity = parity;
            outcome.backend = std::move(backend);
            break;
          }
          if (outcome.backend || cancel->load()) break;
        }
        if (outcome.backend || cancel->load()) break;
      }
    }
    if (cancel->load() && outcome.backend) {
      outcome.backend->close();
      outcome.backend.reset();
    }
    // A port opened for a service that has gone is closed again by the outcome's last owner.
    auto shared = std::make_shared<ConnectOutcome>(std::move(outcome));
    box->post([this, shared] { _onSerialConnectFinished(std::move(*shared)); });
  });
}

void ScaleService::_onSerialConnectFinished(ConnectOutcome outcome) {
  if (_connectingGeneration && *_connectingGeneration == outcome.generation) {
    _connectingGeneration.reset();
  }
  if (outcome.generation != _linkGeneration) {
    // The link was closed or replaced while this connect ran.
    if (auto backend = outcome.backend) _runInBackground([backend] { backend->close(); });
    return;
  }
  _connectCancel.reset();
  switch (outcome.kind) {
    case ConnectOutcome::Kind::noCandidate:
      _connected = _linkUp = _stable = false;
      _weight = 0;
      _statusText = scale_texts::kNoComPort;
      _emit();
      break;
    case ConnectOutcome::Kind::noneOpened:
      _connected = _linkUp = _stable = false;
      _weight = 0;
      _statusText = scale_texts::kConnectFailed;
      _emit();
      if (_autoReconnect) _scheduleReconnect(outcome.settings, outcome.preferredPort);
      break;
    case ConnectOutcome::Kind::opened:
      _openSerialLink(outcome.port, outcome.baud, outcome.parity, outcome.settings,
                      std::move(outcome.backend));
      _serialRequest = SerialRequest{outcome.preferredPort, outcome.settings,
                                     outcome.configuredPort};
      break;
  }
}

void ScaleService::_openSerialLink(const QString& port, int baud, const QString& parity,
                                   const std::optional<ScaleConnectionSettings>& settings,
                                   std::shared_ptr<SerialBackend> backend) {
  _safeClose();
  _activePort = port;
  _activeSettings.reset();
  if (settings) {
    _activeSettings = settings->copyWith({.portName = port, .baudRate = baud, .parity = parity});
  }
  _baud = baud;
  _weightPattern = weight_frames::compileWeightPattern(settings ? settings->weightRegex : QString());
  _resetLinkReadingState();
  _resetFraming();
  _linkOpenedAt = steady_clock::now();
  _linkUp = true;
  _statusText = scale_texts::kOpenedPrefix + port + QStringLiteral(" / ") + QString::number(baud) +
                QStringLiteral(" / ") + parity + scale_texts::kOpenedSuffix;
  _emit();
  _startWatchdog(port);
  // Never asked before its line has been quiet for the frame gap: the answer then begins a frame.
  _startPoll(PollMode::weightRequest, std::max(_timings.pollInterval, _frameGap()));
  _startLineReader(std::move(backend), port, scale_texts::kSerialLost);
}

void ScaleService::_startLineReader(std::shared_ptr<LineBackend> backend, const QString& port,
                                    const QString& lost) {
  const quint64 generation = _linkGeneration;
  const LineFraming framing{_linkOpenedAt.value_or(steady_clock::now()), _frameGap()};
  _serial = SerialLink::create(std::move(backend), static_cast<int>(_timings.readerWait.count()),
                               framing);
  SerialLink* link = _serial.get();
  const std::weak_ptr<SerialLink> weak = _serial;
  link->start(
      [this, box = _postBox, generation, weak] {
        box->post([this, generation, weak] {
          const std::shared_ptr<SerialLink> reader = weak.lock();
          if (!reader) return;
          // Taken whatever the generation, so that a reader on its way out is not held back.
          const std::vector<LineRead> reads = reader->takeMail();
          for (const LineRead& read : reads) {
            if (generation != _linkGeneration) return;
            _handleSerialBytes(read);
          }
        });
      },
      [this, box = _postBox, generation, port, lost](bool failed) {
        box->post([this, generation, port, lost, failed] {
          if (generation != _linkGeneration) return;
          if (failed || port == _activePort) _handleDisconnected(port, lost);
        });
      },
      [this, box = _postBox, link] { box->post([this, link] { _onSerialLinkFinished(link); }); });
}

bool ScaleService::_linkBringsReadings() const {
  return _frameAt && steady_clock::now() - *_frameAt <= _timings.silenceLimit;
}

void ScaleService::_checkConfiguredPortBack() {
  // A port that brings frames that read carries the scale, whatever its name: it is kept. The
  // configured name may have gone to another device meanwhile (a second adapter plugged in).
  if (!_serial || !_serialRequest || _serialRequest->configuredPort.isEmpty() ||
      _serialRequest->configuredPort == _activePort || _linkBringsReadings()) {
    return;
  }
  // Listing ports can take a while on real hardware: off the UI thread.
  const quint64 generation = _linkGeneration;
  const QString configured = _serialRequest->configuredPort;
  _runInBackground([this, box = _postBox, generation, configured, listPorts = _listSerialPorts] {
    QStringList listed;
    for (const QString& port : listPorts()) listed.append(platform::canonicalSerialPortName(port));
    if (!platform::serialPortPresent(configured, listed)) return;
    box->post([this, generation] {
      if (generation != _linkGeneration || !_serialRequest || _linkBringsReadings()) return;
      const SerialRequest request = *_serialRequest;
      // The typed weight stays on the screen while the link changes ports.
      const std::optional<ManualWeight> manual = _manual;
      _stopSerial();
      _manual = manual;
      _emit();
      _connectConfiguredPort(request.preferredPort, request.settings);
    });
  });
}

void ScaleService::_onSerialLinkFinished(SerialLink* link) {
  // The reader has closed the port and lets go of the link by itself.
  std::erase_if(_closingSerialLinks, [link](const auto& l) { return l.get() == link; });
}

// ---------------------------------------------------------------------------------------------
// Network

void ScaleService::_connectNetwork(const ScaleConnectionSettings& settings) {
  QString address = settings.portName.trimmed();
  if (address.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) address.remove(0, 6);
  const QStringList parts = address.split(QLatin1Char(':'));
  if (parts.size() != 2) {
    _connected = _stable = false;
    _statusText = scale_texts::kBadNetworkAddress;
    _emit();
    return;
  }
  bool portOk = false;
  const uint portNumber = parts[1].trimmed().toUInt(&portOk);
  if (!portOk || portNumber < 1 || portNumber > 65535) {
    // Retrying cannot mend a port number that does not read.
    _failNetworkConnect(settings, QStringLiteral("Invalid port number: ") + parts[1], false);
    return;
  }

  const quint64 generation = _linkGeneration;
  const QString port = settings.portName;
  auto* socket = new QTcpSocket(this);
  _socket = socket;
  auto connectedOnce = std::make_shared<bool>(false);

  connect(socket, &QTcpSocket::connected, this, [this, generation, settings, port, connectedOnce] {
    if (generation != _linkGeneration) return;
    *connectedOnce = true;
    _onNetworkConnected(generation, settings, port);
  });
  connect(socket, &QTcpSocket::errorOccurred, this,
          [this, generation, socket, settings, port, connectedOnce](QAbstractSocket::SocketError) {
            if (generation != _linkGeneration) return;
            if (*connectedOnce) {
              _handleDisconnected(port, scale_texts::kNetworkLost);
            } else {
              _failNetworkConnect(settings, socket->errorString());
            }
          });
  connect(socket, &QTcpSocket::disconnected, this, [this, generation, port, connectedOnce] {
    if (generation != _linkGeneration || !*connectedOnce) return;
    _handleDisconnected(port, scale_texts::kNetworkLost);
  });
  // The system's own connect timeout is about two minutes; a scale answers far sooner.
  QTimer::singleShot(_timings.tcpConnectTimeout, socket, [this, generation, settings,
                                                          connectedOnce] {
    if (generation != _linkGeneration || *connectedOnce) return;
    _failNetworkConnect(settings, QStringLiteral("Connection timed out"));
  });
  socket->connectToHost(parts[0].trimmed(), static_cast<quint16>(portNumber));
}

void ScaleService::_failNetworkConnect(const ScaleConnectionSettings& settings,
                                       const QString& error, bool retry) {
  _safeClose();
  _connected = _stable = false;
  _weight = 0;
  _statusText = scale_texts::kNetworkConnectFailedPrefix + error;
  _emit();
  // A scale that is switched on after the point of sale is found on a later attempt.
  if (retry && _autoReconnect) _scheduleReconnect(settings, settings.portName);
}

void ScaleService::_onNetworkConnected(quint64 generation, const ScaleConnectionSettings& settings,
                                       const QString& port) {
  if (generation != _linkGeneration || !_socket) return;
  // From here on the socket is read on a thread of its own, as a serial port is: its own
  // descriptor, taken before this thread's event loop reads a byte, and the connecting socket
  // let go (closing it leaves the connection to the copy).
  QTcpSocket* socket = _socket.data();
  _socket.clear();
  socket->disconnect(this);
  std::shared_ptr<LineBackend> backend;
  QString error = QStringLiteral("The connected socket could not be taken over");
#ifndef Q_OS_WIN
  const int descriptor = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (descriptor >= 0) {
    backend = makeSocketBackend(descriptor);
  } else {
    error = QString::fromLocal8Bit(strerror(errno));
  }
#endif
  socket->abort();
  socket->deleteLater();
  if (!backend) {
    _failNetworkConnect(settings, error);
    return;
  }

  _activePort = port;
  _activeSettings = settings;
  _baud = 0;
  _weightPattern = weight_frames::compileWeightPattern(settings.weightRegex);
  _resetLinkReadingState();
  _resetFraming();
  _linkOpenedAt = steady_clock::now();
  _linkUp = true;
  _statusText = scale_texts::kNetworkOpened;
  _emit();
  _startWatchdog(port);
  _startLineReader(std::move(backend), port, scale_texts::kNetworkLost);
  // The scale is asked for a weight once the line has been quiet for the frame gap, not at
  // once: only then is its answer known to begin a frame (at once, it could not be told from
  // the tail of a frame that a streaming scale was sending). The line's reader holds the
  // request back until one of its reads has found the line quiet that long.
  _startPoll(PollMode::weightRequest, _frameGap());
}
