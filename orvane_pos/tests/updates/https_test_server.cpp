/*
 * Runs a small HTTPS responder on the loopback address for the update tests. start() makes a
 * throwaway EC key and self-signed certificate with the openssl command-line tool, puts them on
 * the QSslServer and listens on a port the system picks. Each accepted connection goes to serve(),
 * which reads until the blank line that ends the request head, records the path and lower-cased
 * headers, then writes the routed response, the fallback or a 404, and closes. Routes are looked
 * up only when a request's head is complete, so route() and fallback() take effect for any request
 * that finishes after they are set; hits() and requests() read the record serve() appends to.
 */
#include "https_test_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

HttpsTestServer::HttpsTestServer() = default;
HttpsTestServer::~HttpsTestServer() = default;

bool HttpsTestServer::start() {
  // A fresh self-signed certificate for 127.0.0.1, made with the openssl tool.
  QTemporaryDir dir;
  // The temporary folder and the key files in it are removed when start returns, so both files are
  // read into memory below before that happens.
  if (!dir.isValid()) return false;
  const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
  const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
  // A missing openssl tool, a run longer than 30 seconds or a nonzero exit all end in a failed
  // start rather than a hang.
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return false;
  QFile keyFile(keyPath);
  QFile certFile(certPath);
  if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) return false;
  key_ = QSslKey(keyFile.readAll(), QSsl::Ec);
  certificate_ = QSslCertificate(certFile.readAll());
  if (key_.isNull() || certificate_.isNull()) return false;

  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setLocalCertificate(certificate_);
  ssl.setPrivateKey(key_);
  // The server asks connecting clients for no certificate of their own.
  ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
  server_.setSslConfiguration(ssl);
  connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      serve(qobject_cast<QSslSocket*>(s));
    }
  });
  // Port 0 lets the system choose a free port; baseUrl reads it back through serverPort().
  return server_.listen(QHostAddress::LocalHost, 0);
}

QString HttpsTestServer::baseUrl() const {
  return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort());
}

int HttpsTestServer::hits(const QByteArray& path) const {
  int n = 0;
  for (const Request& r : requests_) n += r.path == path ? 1 : 0;
  return n;
}

void HttpsTestServer::serve(QSslSocket* socket) {
  if (!socket) return;
  // The buffer is shared with the lambda so the bytes of several readyRead signals build up until
  // the request head is whole.
  auto buffer = std::make_shared<QByteArray>();
  const auto onData = [this, socket, buffer] {
    buffer->append(socket->readAll());
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer->left(end).split('\n');
    // Only the head is parsed; anything after the blank line is dropped with the buffer.
    buffer->clear();
    Request request;
    // The request line is method, path and protocol separated by spaces, so element 1 is the path
    // exactly as sent, still percent-encoded; a line with fewer parts gives an empty path.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) {
        request.headers[lines[i].left(colon).trimmed().toLower()] =
            lines[i].mid(colon + 1).trimmed();
      }
    }
    requests_.append(request);
    const auto it = routes_.constFind(request.path);
    Response response;
    // A route wins; with no route the fallback answers if set, otherwise a 404 with a short body.
    if (it == routes_.constEnd() && fallback_) {
      response = *fallback_;
    } else if (it == routes_.constEnd()) {
      response.status = 404;
      response.body = "not found";
    } else {
      response = *it;
    }
    // A hanging response is recorded as a request but never written or closed, so the client only
    // gives up through its own time-out.
    if (response.hang) return;
    // The reason phrase is always "X"; clients read only the status number.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
  };
  connect(socket, &QIODevice::readyRead, socket, onData);
  // Bytes that arrived before the connect raise no further readyRead, so they are handled at once.
  if (socket->bytesAvailable() > 0) onData();
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
}
