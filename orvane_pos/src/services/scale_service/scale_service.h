#pragma once
// The scale service: turns one configured scale link (a serial port, a TCP socket or the
// label-scale helper program) into a stream of weight readings for the point of sale.
//
// Everything here runs on the user-interface thread, except reading the line: serial ports are
// opened, read and closed on background threads, and a network scale's socket, once connected,
// is read on a background thread as well; each reader frames its text where the bytes arrive
// (serial_link.h) and hands the frames back as queued events. Connecting a socket, processes
// and timers deliver their events through the event loop. Every link carries a generation:
// events of a link that has since been closed are dropped.
#include "models/settings.h"
#include "services/scale_barcode.h"
#include "services/scale_service/helper_programs.h"
#include "services/scale_service/scale_texts.h"
#include "services/scale_service/text_framing.h"
#include "services/scale_service/weight_frames.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services/scale_service/serial_link.h"

class QProcess;
class QTcpSocket;

// A snapshot of the scale as the screens show it.
struct ScaleReading {
  double weight = 0;          // kg, never below 0
  bool stable = false;        // only above 0 for a scale; a manual weight of 0 or more is stable
  bool connected = false;     // weight readings are arriving (or a manual weight was typed)
  QString statusText = scale_texts::kNotConnected;
  bool linkUp = false;        // the port, socket or helper works, even without a weight yet
  QString rawSample;          // the last raw data, at most 300 characters
  QString activePort;         // empty when no link is in use (and while a manual weight shows)
  int baudRate = 0;           // of the open serial port; 0 otherwise
  std::optional<QDateTime> lastDataAt;
  bool manual = false;        // typed by hand

  bool operator==(const ScaleReading&) const = default;
};
Q_DECLARE_METATYPE(ScaleReading)

// The outcome of a link test.
struct ScaleProbeResult {
  bool success = false;
  QString message;
  ScaleConnectionSettings settings;  // with last success, last error and raw sample updated
  std::optional<ScaleReading> reading;
  QString rawSample;
};

// The service's waits and intervals. Tests shrink them so that the multi-second paths run in
// milliseconds; the program uses the defaults.
struct ScaleTimings {
  using ms = std::chrono::milliseconds;
  ms reconnectDelay{3000};
  ms watchdogInterval{5000};
  ms silenceLimit{20000};        // silence that closes the link (without a reading: since it opened)
  ms silenceCooldown{15000};     // cool-down of a port closed for silence
  ms disconnectCooldown{10000};  // cool-down of a port after an error or the end of its data
  ms pollInterval{1500};         // a weight request after this long without data
  ms probeWait{6000};
  ms helperPollInterval{800};
  ms helperRunLimit{4000};       // a polled helper still running after this is killed
  ms tcpConnectTimeout{8000};
  ms readerWait{80};             // the serial reader's wait per round
  // A stable weight is charged only while a frame that reads has come within this time: longer
  // than the poll of a scale that only answers requests, and its answer.
  ms freshReadingLimit{2500};
  // The quiet that ends a burst of text (or ten character times at the link's speed, when
  // longer): on a link that does not end its frames, the end of a frame (text_framing.h). A
  // network scale is first asked for a weight once its line has been quiet this long, so that
  // its answer is known to be a whole frame.
  ms frameGap{100};

  // Every interval multiplied by factor (the reader's wait and the frame gap are kept: they
  // belong to the line, not to the service).
  ScaleTimings scaled(double factor) const;
};

// What the service takes from its surroundings; the program uses the defaults, tests replace
// them.
struct ScaleServiceOptions {
  ScaleTimings timings;
  kalvor_helper::HelperEnvironment helpers = kalvor_helper::HelperEnvironment::system();
  // The serial ports the system lists, as canonical names (platform::systemSerialPorts).
  std::function<QStringList()> listSerialPorts;
  // The device a canonical port name opens (platform::serialDevicePath).
  std::function<QString(const QString&)> serialDevicePath;

  // For tests, benchmarks and screenshots: no serial port of this computer is listed, and a
  // "COMn" name opens nothing; only a device path given in full (a pseudo-terminal) opens.
  void keepOffSystemSerialPorts();
};

class ScaleService : public QObject {
  Q_OBJECT

 public:
  explicit ScaleService(QObject* parent = nullptr);
  explicit ScaleService(const ScaleServiceOptions& options, QObject* parent = nullptr);
  ~ScaleService() override;

  // Closes any link, publishes the reset reading and opens the link the settings describe:
  // "helper" → the label-scale helper program, "network" (or a port starting with "tcp://") →
  // TCP, anything else or no settings → a serial port. Returns at once; the outcome arrives as
  // readings.
  void start(bool autoReconnect, const std::optional<ScaleConnectionSettings>& settings);
  // Closes the link and publishes the reset reading.
  void stop();
  // Restarts the service on the link without auto-reconnect and waits up to 6 s for a real
  // reading. done is called later on this thread, exactly once. On failure the link is closed.
  // When the test ends, by a reading or by its time running out, the link of the last start
  // comes back (when the service had been started and not stopped since).
  void probe(const ScaleConnectionSettings& settings,
             std::function<void(const ScaleProbeResult&)> done);
  // A weight typed by hand. An open link keeps running and is still watched; its next reading
  // replaces the manual one.
  void setManualWeight(double kg);
  ScaleReading current() const;
  // Whether the weight shown may still be charged as far as its age goes: false only when the
  // link's weight has had no frame that reads for longer than the freshness limit (the reading
  // that says so may still be on its way to the listeners). A typed weight is always fresh.
  bool weightIsFresh() const;

  // Weighed-item barcodes (scaleCodes: the configured scale codes).
  static std::optional<ParsedScaleBarcode> parseBarcode(const QString& text,
                                                        const QStringList& scaleCodes);
  static std::optional<ParsedWeightFrame> parseWeight(const QString& line,
                                                      const QString& pattern = {});
  static std::optional<double> parseHelperWeight(const QString& text);
  static QString normalizeKalvorIp(const QString& text);
  static QString helperPortForKalvorIp(const QString& address);
  static QString kalvorIpFromHelperPort(const QString& portName);
  // The speeds a serial scale is tried at, the usual one first: 9600, 2400, 4800, 19200, 38400,
  // 115200.
  static const QList<int>& baudRates();
  // Whether the bridge or test program is installed where this service looks for it (the
  // folders of its options).
  bool kalvorBridgeAvailable() const;

 Q_SIGNALS:
  // The reading stream: every published reading, delivered through the event loop in the
  // order of publication, also to listeners connected directly.
  void readingPublished(const ScaleReading& reading);

 private:
  using SteadyTime = std::chrono::steady_clock::time_point;
  enum class PollMode { none, weightRequest, helper };
  struct ConnectOutcome;
  struct ProbeWait;

  // Lifecycle and publishing.
  void _start(bool autoReconnect, const std::optional<ScaleConnectionSettings>& settings);
  void _restoreLiveLink();
  void _emit();
  void _stopSerial();
  void _safeClose();
  void _handleDisconnected(const QString& port, const QString& status,
                           std::optional<std::chrono::milliseconds> cooldown = std::nullopt);
  void _scheduleReconnect(const std::optional<ScaleConnectionSettings>& settings,
                          const QString& preferredPort);
  void _onReconnectTick();
  void _startWatchdog(const QString& port);
  void _onWatchdogTick();
  // first: the wait before the first request, when it differs from the poll's interval.
  void _startPoll(PollMode mode, std::optional<std::chrono::milliseconds> first = std::nullopt);
  void _onPollTick();
  void _resetLinkReadingState();
  void _resetFraming();
  std::chrono::milliseconds _frameGap() const;
  // The reader of a serial port or a connected socket, started on the backend; lost: the status
  // when the line ends or fails.
  void _startLineReader(std::shared_ptr<LineBackend> backend, const QString& port,
                        const QString& lost);

  // Serial links.
  void _connectConfiguredPort(const QString& preferredPort,
                              const std::optional<ScaleConnectionSettings>& settings);
  void _onSerialConnectFinished(ConnectOutcome outcome);
  void _openSerialLink(const QString& port, int baud, const QString& parity,
                       const std::optional<ScaleConnectionSettings>& settings,
                       std::shared_ptr<SerialBackend> backend);
  void _onSerialLinkFinished(SerialLink* link);
  // While a serial link runs on another port than the configured one: back to the configured
  // port once the system lists it again and the port in use brings no frames that read.
  void _checkConfiguredPortBack();
  // A frame that reads has come on this link within the silence limit.
  bool _linkBringsReadings() const;

  // Network links.
  void _connectNetwork(const ScaleConnectionSettings& settings);
  void _onNetworkConnected(quint64 generation, const ScaleConnectionSettings& settings,
                           const QString& port);
  void _failNetworkConnect(const ScaleConnectionSettings& settings, const QString& error,
                           bool retry = true);

  // Helper links.
  void _connectHelper(const ScaleConnectionSettings& settings);
  void _startBridgeStream(const platform::CheckedProgram& program,
                          const ScaleConnectionSettings& settings);
  void _handleBridgeLine(const QString& line);
  void _handleBridgeErrorLine(const QString& line);
  void _onBridgeFinished(QProcess* process, int exitCode, bool crashed,
                         const ScaleConnectionSettings& settings);
  // One run of a polled helper: program when the caller has just checked it, else found and
  // checked here.
  void _pollScaleHelper(std::optional<platform::CheckedProgram> program = std::nullopt);
  void _onHelperPollFinished(QProcess* process, bool killed);
  void _dropProcess(QProcess* process);

  // Data.
  void _handleSerialBytes(const LineRead& read);
  void _parseTextFrames(const QStringList& frames);
  void _onReadingStale();
  void _applyScaleReading(std::optional<bool> stable, double weight);
  bool _isWeightStable(bool requireSamples) const;
  void _markLinkData();

  // Probes.
  void _checkProbes();
  // replaced: a later start or stop took the link over, which then stays as it is.
  void _finishProbe(const std::shared_ptr<ProbeWait>& wait, bool timedOut, bool replaced = false);
  void _failPendingProbes();

  // Background work (serial connects, closing ports that arrived too late).
  void _runInBackground(std::function<void()> work);

  ScaleTimings _timings;
  kalvor_helper::HelperEnvironment _helpers;
  std::function<QStringList()> _listSerialPorts;
  std::function<QString(const QString&)> _serialDevicePath;

  bool _autoReconnect = true;
  // The link of the last start (not a test's), until a stop: what a test gives back.
  struct LiveLink {
    bool autoReconnect = true;
    std::optional<ScaleConnectionSettings> settings;
  };
  std::optional<LiveLink> _liveLink;
  // Port name → the steady time before which the serial candidate loop skips it.
  QHash<QString, SteadyTime> _cooldowns;

  QTimer _reconnectTimer;
  QTimer _watchdogTimer;
  QTimer _pollTimer;
  PollMode _pollMode = PollMode::none;
  std::optional<ScaleConnectionSettings> _reconnectSettings;
  QString _reconnectPreferredPort;
  QString _watchdogPort;
  QTimer _freshTimer;     // the age at which a stable weight stops being charged

  // The link. _linkGeneration changes whenever link resources are dropped.
  quint64 _linkGeneration = 0;
  std::shared_ptr<SerialLink> _serial;  // the line's reader: a serial port or a socket
  std::vector<std::shared_ptr<SerialLink>> _closingSerialLinks;
  QPointer<QTcpSocket> _socket;  // a network scale while it is being connected to
  QPointer<QProcess> _helperProcess;      // the streaming bridge
  QPointer<QProcess> _helperPollProcess;  // a polled helper's current run
  std::shared_ptr<std::atomic<bool>> _connectCancel;
  std::optional<quint64> _connectingGeneration;  // a serial connect runs for this link
  bool _helperPollRunning = false;

  QString _activePort;  // the link's port; kept while a manual weight shows
  std::optional<ScaleConnectionSettings> _activeSettings;
  // What the running serial link was asked for (the configured port, not the port that
  // opened): what a reconnect asks for again.
  struct SerialRequest {
    QString preferredPort;
    std::optional<ScaleConnectionSettings> settings;
    QString configuredPort;  // canonical; empty when none was configured
  };
  std::optional<SerialRequest> _serialRequest;
  QRegularExpression _weightPattern;

  // The reading state of the link.
  double _weight = 0;
  bool _connected = false;
  bool _linkUp = false;
  bool _stable = false;
  QString _statusText = scale_texts::kNotConnected;
  QString _rawSample;
  int _baud = 0;
  std::optional<QDateTime> _lastDataAt;

  // A weight typed by hand, shown over the link's own state until the link reads a weight or
  // the link is replaced. The link behind it keeps running and is watched as before.
  struct ManualWeight {
    double weight = 0;
    bool stable = false;
    QDateTime at;
  };
  std::optional<ManualWeight> _manual;

  // When the link last delivered data, for the watchdog and the poll (a steady clock: these are
  // intervals, not times shown or stored).
  std::optional<SteadyTime> _linkDataAt;
  // When the serial or network link opened, and when a frame that reads last came.
  std::optional<SteadyTime> _linkOpenedAt;
  std::optional<SteadyTime> _frameAt;

  // Parsing state (the framing itself runs with the line's reader).
  QByteArray _binaryBuffer;
  std::deque<double> _lastWeights;

  // Probes waiting for a reading; _startSequence tells them that a later start replaced them.
  quint64 _startSequence = 0;
  std::vector<std::shared_ptr<ProbeWait>> _probes;

  BackgroundJobs _jobs;
  // Background threads post their results through this box; closed before the service goes.
  std::shared_ptr<PostBox> _postBox = std::make_shared<PostBox>(this);
};
