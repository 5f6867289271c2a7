// The libraries that one feature alone needs are not in the process until that feature runs:
// not in the real program once it has painted its first face, and not in this test program
// (which links none of them) until the export, a patch archive, a signature check or the
// printer list asks. A library that cannot be opened, or lacks a function, fails its feature
// with the library named and leaves the rest as it was.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "app_database/app_database.h"
#include "on_demand/library.h"
#include "on_demand/printer_names.h"
#include "qt_gtest_printers.h"
#include "scoped_env.h"
#include "services/export_service.h"
#include "services/patch_archive.h"
#include "services/update_service.h"

namespace {

// The libraries opened on demand and the feature each serves.
struct OnDemand {
  const char* feature;
  on_demand::Library& (*library)();
};
const OnDemand kLibraries[] = {{"workbook export", on_demand::libxlsxwriter},
                               {"patch archives", on_demand::libzip},
                               {"update signatures", on_demand::libcrypto},
                               {"printer list", on_demand::qtPrintSupport}};

bool loaded(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Ed25519 test vector (RFC 8032, test 2): the one-byte message 0x72.
const QByteArray kPublicKey = "PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=";
const QByteArray kSignature =
    "kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA==";

QList<QVariantMap> oneSale() {
  return {{{"invoice_number", "INV-1"},
           {"grand_total", 12.5},
           {"sale_type", "cash"},
           {"cashier", "admin"},
           {"created_at", "2026-05-09T10:00:00.000"}}};
}

// The files directly in a folder, hidden ones too.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// First in this file: the laziness is seen from a process that has not used any feature yet.
TEST(OnDemandLibraries, EachOpensOnItsFeaturesFirstUseAndServesIt) {
  for (const OnDemand& d : kLibraries) {
    ASSERT_FALSE(loaded(d.library().soname())) << d.feature << ": " << d.library().soname();
  }
  QTemporaryDir tmp;

  // The workbook, read back as the zip archive it is by the patch reader.
  const QString workbook = tmp.filePath("sales.xlsx");
  ExportService::writeSalesWorkbook(oneSale(), workbook);
  EXPECT_TRUE(loaded(on_demand::libxlsxwriter().soname()));
  EXPECT_FALSE(loaded(on_demand::libzip().soname()));
  const QString program = tmp.filePath("program");
  ASSERT_TRUE(QDir().mkpath(program));
  const StagedPatch staged = patch_archive::stage(workbook, program, "orvane_pos");
  EXPECT_TRUE(staged.files.contains("xl/workbook.xml")) << staged.files.join(' ');
  QFile texts(staged.filesRoot + "/xl/sharedStrings.xml");
  ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
  EXPECT_TRUE(texts.readAll().contains("INV-1"));
  EXPECT_TRUE(loaded(on_demand::libzip().soname()));

  // libcrypto came in with the other two (both need it); the signature check uses it.
  EXPECT_TRUE(UpdateService::verifySignature(QByteArray("\x72"), kSignature, kPublicKey));
  EXPECT_FALSE(UpdateService::verifySignature(QByteArray("\x73"), kSignature, kPublicKey));
  EXPECT_TRUE(loaded(on_demand::libcrypto().soname()));

  EXPECT_TRUE(on_demand::availablePrinterNames().has_value());
  EXPECT_TRUE(loaded(on_demand::qtPrintSupport().soname()));
}

TEST(OnDemandLibraries, AMissingLibraryOrFunctionFailsItsFeatureWithTheLibraryNamed) {
  QTemporaryDir tmp;
  const QString workbook = tmp.filePath("sales.xlsx");
  ExportService::writeSalesWorkbook(oneSale(), workbook);
  const QString download = tmp.filePath("updates/orvane_patch.zip");
  ASSERT_TRUE(QDir().mkpath(tmp.filePath("updates")));
  ASSERT_TRUE(QFile::copy(workbook, download));
  {
    QFile sig(download + ".sig");
    ASSERT_TRUE(sig.open(QIODevice::WriteOnly));
    sig.write(kSignature);
  }
  const QString program = tmp.filePath("program");
  ASSERT_TRUE(QDir().mkpath(program));

  // Each feature's own error path, run while its library is replaced; `check` sees the text.
  struct Feature {
    on_demand::Library& (*library)();
    std::function<std::string()> failureText;
  };
  const Feature features[] = {
      {on_demand::libxlsxwriter,
       [&]() -> std::string {
         const QString out = tmp.filePath("exports/daily.xlsx");
         QDir().mkpath(tmp.filePath("exports"));
         try {
           ExportService::writeSalesWorkbook(oneSale(), out);
         } catch (const std::runtime_error& e) {
           // Nothing is left where the user looks, not even the temporary file.
           EXPECT_EQ(filesIn(tmp.filePath("exports")), QStringList());
           return e.what();
         }
         return "exported";
       }},
      {on_demand::libzip,
       [&]() -> std::string {
         try {
           patch_archive::stage(download, program, "orvane_pos");
         } catch (const PatchArchiveError& e) {
           // Not the archive's fault: kept for a later try, and nothing staged.
           EXPECT_FALSE(e.damaged());
           EXPECT_FALSE(QFileInfo::exists(program + "/patch_staging"));
           return e.what();
         }
         return "staged";
       }},
      {on_demand::libcrypto,
       [&]() -> std::string {
         UpdateService::Options options;
         options.updatesFolder = tmp.filePath("updates");
         options.publicKey = kPublicKey;
         options.programPath = program + "/orvane_pos";
         options.endProgram = [] {};
         UpdateService service(options);
         try {
           service.installDownloadedUpdate(download, "9.9.9");
         } catch (const std::exception& e) {
           // An unchecked download is neither believed nor deleted.
           EXPECT_TRUE(QFileInfo::exists(download));
           EXPECT_TRUE(QFileInfo::exists(download + ".sig"));
           return e.what();
         }
         return "installed";
       }},
  };

  const struct {
    const char* replacement;
    const char* expected;  // besides the replacement's name
  } cases[] = {{"liborvane-absent.so.1", "cannot load the library"},
               {"libz.so.1", "has no function"}};
  for (const Feature& f : features) {
    for (const auto& c : cases) {
      SCOPED_TRACE(f.library().soname() + " replaced by " + c.replacement);
      f.library().openInsteadForTesting(c.replacement);
      const std::string text = f.failureText();
      f.library().openInsteadForTesting({});
      EXPECT_NE(text.find(c.replacement), std::string::npos) << text;
      EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
  }

  // The library itself again: the features work as before.
  EXPECT_TRUE(UpdateService::verifySignature(QByteArray("\x72"), kSignature, kPublicKey));
  const StagedPatch staged = patch_archive::stage(workbook, program, "orvane_pos");
  EXPECT_TRUE(staged.files.contains("xl/workbook.xml"));

  on_demand::qtPrintSupport().openInsteadForTesting("liborvane-absent.so.1");
  EXPECT_EQ(on_demand::availablePrinterNames(), std::nullopt);
  on_demand::qtPrintSupport().openInsteadForTesting({});
}

// The real program, started on a shop whose setup is done, up to the painted sign-in face.
TEST(OnDemandLibraries, AreNotInTheProgramWhenItHasPaintedItsFirstFace) {
  QTemporaryDir tmp;
  {
    ScopedEnv appData("APPDATA", (tmp.path() + "/appdata").toUtf8());
    ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() + "/data").toUtf8());
    AppDatabase store;
    store.open();
    // The shop's label scale is on this computer, where nothing answers.
    BarcodeScaleSettings label = store.loadBarcodeScaleSettings();
    label.ip = QStringLiteral("127.0.0.1");
    label.networkPort = QStringLiteral("9");
    store.saveBarcodeScaleSettings(label);
    store.upsertSetting("setup_completed", "true", "bool");
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("APPDATA", tmp.path() + "/appdata");
  env.remove("LOCALAPPDATA");
  env.insert("XDG_DATA_HOME", tmp.path() + "/data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ORVANE_REPORT_FIRST_PAINT", "1");
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral(ORVANE_PROGRAM), {});
  ASSERT_TRUE(process.waitForStarted(30000));
  QByteArray line;
  while (line != "first paint\n" && process.waitForReadyRead(60000)) {
    while (process.canReadLine() && line != "first paint\n") line = process.readLine();
  }
  ASSERT_EQ(line, "first paint\n");

  QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  QStringList mapped;
  for (const QByteArray& entry : maps.readAll().split('\n')) {
    const QString path = QString::fromUtf8(entry.mid(entry.indexOf('/')));
    if (entry.contains('/')) mapped.append(QFileInfo(path).fileName());
  }
  process.kill();
  process.waitForFinished(10000);

  // A library's file is its SONAME or a longer version of it (libzip.so.4.0).
  const auto isMapped = [&](const std::string& soname) {
    for (const QString& file : mapped) {
      if (file.startsWith(QString::fromStdString(soname))) return true;
    }
    return false;
  };
  ASSERT_TRUE(isMapped("libQt6Widgets.so.6")) << mapped.join(' ');
  for (const OnDemand& d : kLibraries) {
    EXPECT_FALSE(isMapped(d.library().soname())) << d.feature << ": " << d.library().soname();
  }
}
