// Link tests: a real reading makes a probe succeed (an empty pan included); silence, or data
// that never gives a weight, makes it fail and closes the link.
#include "qt_gtest_printers.h"
#include "scale_test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace scale_test;
namespace texts = scale_texts;

// A network scale that answers every weight request with a fixed reply.
class AnsweringScale {
 public:
  // Listens on a free localhost port chosen by the system. Each accepted connection gets its own
  // readyRead handler, which replies only when the bytes read at that moment contain "W\r\n", the
  // weight request. An empty reply plays a scale that never answers.
  explicit AnsweringScale(QByteArray reply) : reply_(std::move(reply)) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          if (s->readAll().contains("W\r\n") && !reply_.isEmpty()) s->write(reply_);
        });
      }
    });
  }
  // The port number is read back from the listening server, so settings built from this name reach
  // the socket opened in the constructor.
  QString portName() const {
    return QStringLiteral("tcp://127.0.0.1:") + QString::number(server_.serverPort());
  }

 private:
  QTcpServer server_;
  QByteArray reply_;
};

// A network link has no baud rate, so it is set to 0 and the port name carries the whole address.
ScaleConnectionSettings networkSettings(const QString& port) {
  ScaleConnectionSettings s;
  s.portName = port;
  s.protocolType = QStringLiteral("network");
  s.baudRate = 0;
  return s;
}

// The probe reports only through its callback. The EXPECT_FALSE checks that the callback never
// runs inside probe() itself. The loop then waits up to 5 s, and an empty optional means no result
// came in that time.
std::optional<ScaleProbeResult> runProbe(ScaleService& service,
                                         const ScaleConnectionSettings& settings) {
  std::optional<ScaleProbeResult> result;
  service.probe(settings, [&](const ScaleProbeResult& r) { result = r; });
  EXPECT_FALSE(result.has_value());  // never inside the call
  waitFor([&] { return result.has_value(); }, 5000);
  return result;
}

// An answer of 0.000 kg still counts as a real reading. The success message carries the port name
// and the weight text, and the raw sample is stored both in the result and in its settings.
TEST(ScaleProbe, AnEmptyPanIsARealReading) {
  AnsweringScale scale("0.000kg\r\n");
  ScaleService service(fastOptions(0.1));
  const ScaleConnectionSettings settings = networkSettings(scale.portName());
  const auto result = runProbe(service, settings);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->message, texts::kProbeOkPrefix + settings.portName +
                                 QStringLiteral(" (0.000") + texts::kProbeOkSuffix);
  ASSERT_TRUE(result->reading.has_value());
  EXPECT_TRUE(result->reading->connected);
  EXPECT_EQ(result->reading->weight, 0);
  EXPECT_TRUE(result->settings.lastSuccessAt.has_value());
  EXPECT_EQ(result->settings.lastError, QString());
  // Raw samples start with "ASCII:" followed by the received text.
  EXPECT_TRUE(result->rawSample.startsWith(QStringLiteral("ASCII:0.000kg")));
  EXPECT_EQ(result->settings.rawSample, result->rawSample);
  // The tested link stays open.
  EXPECT_TRUE(service.current().linkUp);
}

// noHelpers gives the service a helper environment of empty folders, so the helper case finds no
// program to run. The other two cases reach a real network scale that is either silent or sends
// text without a weight.
TEST(ScaleProbe, Failures) {
  HelperFolder noHelpers;
  struct Case {
    const char* name;
    QByteArray reply;  // empty: the scale never answers
    bool helper;
    bool spoke;        // the link was up and delivered data
  };
  const Case cases[] = {
      {"silent scale", {}, false, false},
      {"data without a weight", "hello\r\n", false, true},
      {"missing helper program", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringScale scale(c.reply);
    ScaleServiceOptions options = fastOptions(0.1);
    options.helpers = noHelpers.env;
    ScaleService service(options);
    Recorder rec(service);
    const ScaleConnectionSettings settings =
        c.helper ? helperSettings() : networkSettings(scale.portName());
    const auto result = runProbe(service, settings);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
    EXPECT_FALSE(result->reading.has_value());
    // A helper link is named by its program's name in the message, not by its port name.
    const QString name = c.helper ? texts::kKalvorName : settings.portName;
    // A link that delivered data but no weight reports kNetworkOpened instead of "no reading", and
    // keeps the received text in its raw sample.
    if (c.spoke) {
      EXPECT_EQ(result->message, texts::kNetworkOpened);
      EXPECT_EQ(result->settings.lastError, texts::kNetworkOpened);
      EXPECT_TRUE(result->rawSample.startsWith(QStringLiteral("ASCII:hello")));
    } else {
      EXPECT_EQ(result->message, texts::kProbeNoReadingFrom + name);
      EXPECT_EQ(result->settings.lastError, texts::kProbeNoReadingIn6s);
    }
    EXPECT_EQ(result->settings.rawSample, result->rawSample);
    // The link is closed afterwards, and the screens are told.
    EXPECT_EQ(service.current().statusText, texts::kNotConnected);
    EXPECT_FALSE(service.current().linkUp);
    ASSERT_TRUE(waitFor([&] { return rec.last().statusText == texts::kNotConnected; }, 1000));
  }
}

// A probe on a silent scale is overtaken by a start on a live one. The probe must still report
// failure, and the live link's stable reading must survive an extra 100 ms, so ending the probe
// did not close the new link.
TEST(ScaleProbe, ALaterStartEndsItWithoutClosingTheNewLink) {
  AnsweringScale silent({});
  AnsweringScale live("ST 1.000kg\r\n");
  ScaleService service(fastOptions(0.1));
  std::optional<ScaleProbeResult> result;
  service.probe(networkSettings(silent.portName()), [&](const ScaleProbeResult& r) { result = r; });
  service.start(true, networkSettings(live.portName()));
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 2000));
  EXPECT_FALSE(result->success);
  ASSERT_TRUE(waitFor([&] { return service.current().stable; }, 3000));
  spin(100);
  EXPECT_TRUE(service.current().stable);
}

}  // namespace
