#pragma once
// A small HTTPS server on 127.0.0.1 for the update tests: a self-signed certificate made for
// the run, fixed responses per path, and a record of the requests it answered.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <memory>
#include <optional>

class HttpsTestServer : public QObject {
  Q_OBJECT

 public:
  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    bool hang = false;  // accept the request and never answer
  };
  struct Request {
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
  };

  HttpsTestServer();
  ~HttpsTestServer() override;

  bool start();  // false when the certificate or the socket cannot be made
  QString baseUrl() const;  // "https://127.0.0.1:<port>"
  QSslCertificate certificate() const { return certificate_; }

  void route(const QByteArray& path, Response response) { routes_[path] = std::move(response); }
  // The answer for paths without a route (404 when not set).
  void fallback(Response response) { fallback_ = std::move(response); }
  int hits(const QByteArray& path) const;
  const QList<Request>& requests() const { return requests_; }

 private:
  void serve(QSslSocket* socket);

  QSslServer server_;
  QSslCertificate certificate_;
  QSslKey key_;
  QHash<QByteArray, Response> routes_;
  QList<Request> requests_;
  std::optional<Response> fallback_;
};
