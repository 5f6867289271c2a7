#pragma once
// What the update tests of the service and of the controller both need: a service pointed at
// the loopback HTTPS server and the test key, and the id of a program that is no longer there.
#include <QProcess>
#include <QString>

#include "https_test_server.h"
#include "services/update_service.h"
#include "signing_key.h"

// An update service that asks the test server, trusts its certificate and the test key, and
// keeps its downloads in the given folder; the rest as the service's defaults.
inline UpdateService::Options serverOptions(const HttpsTestServer& server, const SigningKey& key,
                                            const QString& updatesFolder) {
  UpdateService::Options o;
  o.endpoint = server.baseUrl();
  o.updatesFolder = updatesFolder;
  o.publicKey = key.publicKeyBase64();
  o.caCertificates = {server.certificate()};
  return o;
}

// A process id of a program that has already ended.
inline qint64 endedProcess() {
  QProcess ended;
  ended.start(QStringLiteral("true"));
  ended.waitForStarted();
  const qint64 pid = ended.processId();
  ended.waitForFinished();
  return pid;
}
