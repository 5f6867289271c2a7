// The controller's side of updates: an update tried once (here an installer that leaves the
// version as it was) is not installed again by the checks that follow, also after a restart of
// the program, until someone asks for a retry.
#include <QDir>
#include <QFile>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "https_test_server.h"
#include "signing_key.h"
#include "update_test_support.h"

namespace {

namespace texts = controller_texts;

class UpdateAttempts : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_TRUE(server_.start());
    const QByteArray installer =
        "#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs.txt\"\n";
    server_.route("/files/setup-1.0.41", {200, installer, "application/octet-stream", false});
    server_.route("/files/setup-1.0.41.sig",
                  {200, key_.sign(installer), "application/octet-stream", false});
    const QByteArray manifest =
        "{\"lumo\":{\"published_at\":\"2026-05-01T10:00:00Z\",\"version\":\"1.0.41\",\"url\":\"" +
        server_.baseUrl().toUtf8() + "/files/setup-1.0.41\",\"size\":" +
        QByteArray::number(installer.size()) + ",\"sha256\":\"" +
        QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() + "\"}}";
    server_.route("/latest.json", {200, manifest, "application/json", false});
    server_.route("/latest.json.sig", {200, key_.sign(manifest), "application/octet-stream", false});
  }

  // A controller as a start of the program makes it, on this endpoint and key.
  AppController& start() {
    controller_.reset();
    AppController::Services services = makeServices();
    UpdateService::Options o = serverOptions(server_, key_, updatesFolder());
    services.update = std::make_unique<UpdateService>(o);
    controller_ = std::make_unique<AppController>(*store_, std::move(services));
    controller_->initialize();
    return *controller_;
  }
  int runs() const {
    QFile f(QDir(updatesFolder()).filePath(QStringLiteral("runs.txt")));
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
  }

  HttpsTestServer server_;
  SigningKey key_;
};

TEST_F(UpdateAttempts, AnUpdateTriedOnceIsNotInstalledAgainUntilARetry) {
  markSetupCompleted();
  AppController& first = start();
  // The silent check at start-up installs what it finds.
  ASSERT_TRUE(waitFor([&] { return runs() == 1; }, 15000)) << first.statusMessage().toStdString();
  ASSERT_TRUE(first.lastUpdateAttempt().has_value());
  EXPECT_EQ(first.lastUpdateAttempt()->state, UpdateAttempt::State::Started);
  EXPECT_EQ(first.lastUpdateAttempt()->version, QStringLiteral("1.0.41"));
  // Kept in the store's settings.
  EXPECT_EQ(db().setting(QStringLiteral("update_last_sha256")),
            first.lastUpdateAttempt()->sha256);

  // The program starts again on the same version: the same update is found and left alone.
  AppController& second = start();
  ASSERT_TRUE(second.lastUpdateAttempt().has_value());
  ASSERT_TRUE(waitFor([&] { return second.lastUpdateResult().has_value(); }, 15000));
  processEvents(300);
  EXPECT_TRUE(second.lastUpdateResult()->updateAvailable);
  EXPECT_EQ(second.statusMessage(), texts::kUpdateAlreadyTried);
  second.logout();
  ASSERT_TRUE(second.login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
  second.checkForUpdates(true);
  EXPECT_EQ(second.statusMessage(), texts::kUpdateAlreadyTried);
  processEvents(500);
  EXPECT_EQ(runs(), 1);

  // Asked for: it is installed again.
  second.retryUpdate();
  EXPECT_TRUE(waitFor([&] { return runs() == 2; }, 15000));
  EXPECT_EQ(second.statusMessage(), texts::kUpdateDownloadedPrefix + QStringLiteral("1.0.41") +
                                        texts::kUpdateDownloadedSuffix);
}

}  // namespace
