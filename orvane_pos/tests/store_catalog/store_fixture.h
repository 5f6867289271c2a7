#pragma once
// A real database file in a temporary folder, opened through AppDatabase::open, with its own
// installation settings file and a fixed clock in Baghdad time (the shop's zone, where local
// dates and UTC dates part after 21:00 UTC).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app_database/app_database.h"
#include "platform/clock.h"

class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kInitialPin = "2468";
  static constexpr const char* kRetiredPassword = "Old4dmin";

  void SetUp() override {
    setenv("TZ", "Asia/Baghdad", 1);
    tzset();
    ASSERT_TRUE(dir_.isValid());
    writeInstallSettings(QStringLiteral("initialAdminPassword=%1\nretiredAdminPassword=%2\n")
                             .arg(QLatin1String(kInitialPin), QLatin1String(kRetiredPassword)));
    clock_ = std::make_shared<platform::FixedClock>(platform::localTime(2026, 5, 9, 10, 0, 0));
    platform::setClock(clock_);
  }

  void TearDown() override {
    store_.reset();
    platform::setClock(nullptr);
  }

  void writeInstallSettings(const QString& installSection) {
    const QString path = dir_.filePath(QStringLiteral("install.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("[install]\n") + installSection.toUtf8());
    f.close();
    qputenv("ORVANE_INSTALL_INI", path.toLocal8Bit());
  }

  QString baseFolder() const { return dir_.filePath(QStringLiteral("support")); }

  // Opens (or, after a first open, closes and opens again) the store on the same file.
  AppDatabase& open() {
    store_.reset();
    store_ = std::make_unique<AppDatabase>(baseFolder());
    store_->open();
    return *store_;
  }

  AppDatabase& db() { return *store_; }

  qint64 count(const std::string& sql, const AppDatabase::Binds& binds = {}) {
    return store_->_scalar(sql, binds).toLongLong();
  }
  qint64 rows(const char* table) { return count(std::string("SELECT COUNT(*) FROM ") + table); }
  QVariant value(const std::string& sql, const AppDatabase::Binds& binds = {}) {
    return store_->_scalar(sql, binds);
  }

  static QString digest(const char* password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(password), QCryptographicHash::Sha256).toHex());
  }

  QTemporaryDir dir_;
  std::shared_ptr<platform::FixedClock> clock_;
  std::unique_ptr<AppDatabase> store_;
};
