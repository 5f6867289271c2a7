// The real program takes its installation settings from its own folder, told from the file the
// system started, whatever that folder is called; never from the working folder it was started
// in, which may be anyone's.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <QProcess>

#include <exception>
#include <map>

#include "app_database/app_database.h"
#include "scoped_env.h"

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

// A folder in the build tree, where a hard link to the built program can be made (so that the
// system names the program there); removed by the names that are not text too.
struct ProgramPlace {
  QTemporaryDir dir{QStringLiteral(ORVANE_BINARY_DIR "/program-folder-XXXXXX")};
  QByteArray root = QFile::encodeName(dir.path());
  QByteArray built = QFile::encodeName(QStringLiteral(ORVANE_BINARY_DIR "/orvane_pos"));
  ~ProgramPlace() { removeTree(root); }
};

// The built program in the folder `in`, made here: a hard link, or a copy where none can be made.
void placeProgram(const ProgramPlace& place, const QByteArray& in) {
  ASSERT_EQ(::mkdir(in.constData(), 0755), 0);
  if (::link(place.built.constData(), (in + "/orvane_pos").constData()) == 0) return;
  ASSERT_TRUE(QFile::copy(QFile::decodeName(place.built), QFile::decodeName(place.root + "/copy")));
  ASSERT_EQ(::rename((place.root + "/copy").constData(), (in + "/orvane_pos").constData()), 0);
}

}  // namespace

TEST(ProgramFolder, SettingsComeOnlyFromTheProgramsOwnFolderWhateverItsName) {
  // The program's file under another name of its own.
  const ProgramPlace place;
  ASSERT_TRUE(place.dir.isValid());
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
    const QByteArray root = QFile::encodeName(place.dir.filePath(QString::number(++n)));
    const QByteArray folder = root + '/' + c.folder;
    ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
    placeProgram(place, folder);
    if (::testing::Test::HasFatalFailure()) return;
    // Started by a name that is text: the process starter takes none other.
    ASSERT_EQ(::symlink((folder + "/orvane_pos").constData(), (root + "/run").constData()), 0);
    const QByteArray cwd = root + "/cwd";
    ASSERT_EQ(::mkdir(cwd.constData(), 0755), 0);
    QByteArray settingsFolder = c.settings == inTheWorkingFolder ? cwd : folder;
    if (c.settings == inTheLookAlike) {
      // The program there too, for any reader that looks for it by that name.
      settingsFolder = QFile::encodeName(QFile::decodeName(folder));
      placeProgram(place, settingsFolder);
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

namespace {

// Every file and folder opened or read below the folders watched (the folder itself opened
// counts for each but the first, the working folder, which the program may open as a folder).
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watch(const QByteArray& folder, bool itselfCounts = true) {
    const int wd = ::inotify_add_watch(fd_, folder.constData(), IN_OPEN | IN_ACCESS);
    if (wd < 0) return false;
    watched_[wd] = {folder, itselfCounts};
    return true;
  }
  QStringList opened() {
    QStringList out;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const auto it = watched_.find(event->wd);
        if (it == watched_.end()) continue;
        const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
        if (name.isEmpty() && !it->second.second) continue;
        out << QFile::decodeName(name.isEmpty() ? it->second.first : it->second.first + '/' + name);
      }
    }
    out.removeDuplicates();
    return out;
  }

 private:
  int fd_;
  std::map<int, std::pair<QByteArray, bool>> watched_;
};

bool copyFile(const QString& from, const QByteArray& to) {
  QFile source(from);
  QFile target(QFile::decodeName(to));
  return source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly) &&
         target.write(source.readAll()) > 0;
}

}  // namespace

// Started from a folder whose name is not UTF-8 (so Qt cannot name the program's own folder),
// with a working folder that holds what a program looks for beside itself: fonts, pictures,
// Qt's plugins and configuration, installation settings. None of it is read, up to the first
// painted face.
TEST(ProgramFolder, NothingOfTheWorkingFolderIsLoadedAsTheProgramsOwn) {
  const ProgramPlace place;
  ASSERT_TRUE(place.dir.isValid());
  const QByteArray& root = place.root;
  const QByteArray folder = root + "/prog-\xFF\xFE";
  placeProgram(place, folder);
  if (HasFatalFailure()) return;
  ASSERT_EQ(::symlink((folder + "/orvane_pos").constData(), (root + "/run").constData()), 0);

  // The working folder, laid out as the program's own folder is.
  const QByteArray cwd = root + "/cwd";
  const QByteArray folders[] = {"",        "/fonts",     "/assets",         "/assets/brand",
                                "/assets/product_images", "/imageformats", "/platforms",
                                "/platformthemes",        "/styles"};
  for (const QByteArray& sub : folders) ASSERT_EQ(::mkdir((cwd + sub).constData(), 0755), 0);
  ASSERT_TRUE(copyFile(QStringLiteral(ORVANE_BINARY_DIR "/fonts/cairo-arabic-400-normal.ttf"),
                       cwd + "/fonts/cairo-arabic-400-normal.ttf"));
  ASSERT_TRUE(copyFile(QStringLiteral(ORVANE_BINARY_DIR "/assets/brand/orvane_icon.png"),
                       cwd + "/assets/brand/orvane_icon.png"));
  ASSERT_TRUE(
      copyFile(QStringLiteral(ORVANE_BINARY_DIR "/orvane_pos.ini"), cwd + "/orvane_pos.ini"));
  for (const char* conf : {"/qt.conf", "/qt6.conf"}) {
    QFile f(QFile::decodeName(cwd + conf));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Paths]\nPlugins=" + cwd + "/planted\n");
  }

  // The shop's store exists (made here with settings of the test's own): the program opens it
  // and shows its sign-in face.
  const Shop shop;
  {
    QTemporaryDir settings;
    QFile ini(settings.filePath(QStringLiteral("install.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[install]\ninitialAdminPassword=2468\n");
    ini.close();
    const ScopedEnv installIni("ORVANE_INSTALL_INI", QFile::encodeName(ini.fileName()));
    AppDatabase store(shop.tmp.path() + QStringLiteral("/data"));
    store.open();
  }

  OpenWatch watch;
  for (const QByteArray& sub : folders) ASSERT_TRUE(watch.watch(cwd + sub, !sub.isEmpty()));
  QProcess program;
  QProcessEnvironment env = shop.env;
  env.insert(QStringLiteral("ORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::SeparateChannels);
  program.setReadChannel(QProcess::StandardOutput);
  program.setWorkingDirectory(QFile::decodeName(cwd));
  program.start(QFile::decodeName(root + "/run"), {});
  ASSERT_TRUE(program.waitForStarted(30000));
  QByteArray out;
  EXPECT_TRUE(waitUntil([&] {
    program.waitForReadyRead(100);
    out += program.readAllStandardOutput();
    return out.contains("first paint") || program.state() != QProcess::Running;
  })) << out.toStdString();
  EXPECT_TRUE(out.contains("first paint")) << readAll(shop.log).toStdString();
  EXPECT_EQ(program.state(), QProcess::Running);
  EXPECT_EQ(watch.opened(), QStringList());
  program.kill();
  program.waitForFinished(10000);
}
