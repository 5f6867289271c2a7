// The real program takes its installation settings from its own folder, told from the file the
// system started, whatever that folder is called; never from the working folder it was started
// in, which may be anyone's.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <unistd.h>

#include <exception>

#include "qt_gtest_printers.h"
#include "real_program.h"
#include "trusted_folder.h"

using namespace real_program;

namespace {

bool writeSettings(const QByteArray& folder) {
  QFile f(QFile::decodeName(folder + "/orvane_pos.ini"));
  return f.open(QIODevice::WriteOnly) &&
         f.write("[install]\ninitialAdminPassword=2468\n") > 0;
}

// Whether the store's administrator has the PIN of those settings (a store being made may not
// be readable yet).
bool adminHasTheSettingsPin(const QString& database) {
  if (!QFile::exists(database)) return false;
  try {
    SQLite::Database db(QFile::encodeName(database).toStdString(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(1000);
    SQLite::Statement q(db, "SELECT password_hash FROM users WHERE id = 1");
    return q.executeStep() &&
           q.getColumn(0).getString() ==
               QCryptographicHash::hash("2468", QCryptographicHash::Sha256).toHex().toStdString();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TEST(ProgramFolder, SettingsComeOnlyFromTheProgramsOwnFolderWhateverItsName) {
  // The program's file under another name of its own (a hard link, so that the system names it
  // there), in the build tree, where a hard link to the built program can be made.
  QTemporaryDir place(QStringLiteral(ORVANE_BINARY_DIR "/program-folder-XXXXXX"));
  ASSERT_TRUE(place.isValid());
  // Removed by the names that are not text too.
  const struct Removed {
    QByteArray path;
    ~Removed() { removeTree(path); }
  } removed{QFile::encodeName(place.path())};
  const QByteArray built = QFile::encodeName(QStringLiteral(ORVANE_BINARY_DIR "/orvane_pos"));
  enum Settings { inTheWorkingFolder, besideTheProgram, inTheLookAlike };
  const struct {
    const char* what;
    QByteArray folder;  // where the program lies
    Settings settings;  // where a settings file lies
    bool read;
  } cases[] = {
      {"a folder whose name is not UTF-8, settings in the working folder", "prog-\xFF\xFE",
       inTheWorkingFolder, false},
      // What that name reads as, as text: another folder, which anyone may have made.
      {"a folder whose name is not UTF-8, settings in its look-alike", "prog-\xFF\xFE",
       inTheLookAlike, false},
      {"a folder with a name, settings in the working folder", "prog-text", inTheWorkingFolder,
       false},
      {"a folder with a name, settings beside the program", "prog-text", besideTheProgram, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Shop shop;
    const QByteArray root = QFile::encodeName(place.filePath(QString::number(++n)));
    const QByteArray folder = root + '/' + c.folder;
    ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
    const auto placeProgram = [&](const QByteArray& in) {
      ASSERT_EQ(::mkdir(in.constData(), 0755), 0);
      if (::link(built.constData(), (in + "/orvane_pos").constData()) == 0) return;
      ASSERT_TRUE(QFile::copy(QFile::decodeName(built), QFile::decodeName(root + "/copy")));
      ASSERT_EQ(::rename((root + "/copy").constData(), (in + "/orvane_pos").constData()), 0);
    };
    placeProgram(folder);
    if (::testing::Test::HasFatalFailure()) return;
    // Started by a name that is text: the process starter takes none other.
    ASSERT_EQ(::symlink((folder + "/orvane_pos").constData(), (root + "/run").constData()), 0);
    const QByteArray cwd = root + "/cwd";
    ASSERT_EQ(::mkdir(cwd.constData(), 0755), 0);
    QByteArray settingsFolder = c.settings == inTheWorkingFolder ? cwd : folder;
    if (c.settings == inTheLookAlike) {
      // The program there too, for any reader that looks for it by that name.
      settingsFolder = QFile::encodeName(QFile::decodeName(folder));
      placeProgram(settingsFolder);
      if (::testing::Test::HasFatalFailure()) return;
    }
    ASSERT_TRUE(writeSettings(settingsFolder));

    Program program(shop.env, QFile::decodeName(root + "/run"), QFile::decodeName(cwd));
    if (c.read) {
      // The new store gets its administrator from the settings.
      EXPECT_TRUE(waitUntil([&] { return adminHasTheSettingsPin(shop.database); }))
          << readAll(shop.log).toStdString();
    } else {
      // Without them a new store cannot get its administrator, and none is made.
      EXPECT_TRUE(waitUntil([&] { return readAll(shop.log).contains("initialAdminPassword"); }))
          << readAll(shop.log).toStdString();
      EXPECT_FALSE(QFile::exists(shop.database));
    }
  }
}
