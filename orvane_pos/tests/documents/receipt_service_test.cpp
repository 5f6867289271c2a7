/*
 * Tests the service that draws a daily shortage record as a PDF sheet and saves it under the
 * documents root it is given. SetUp installs a fixed clock, so the time stamp in each file name is
 * known in advance. Each test reads the saved sheet back through pdfText, pdfPages and pdfFonts
 * and checks what was drawn by counting substrings. The cases cover the content of the sheet, the
 * optional lines, replacement of a file within the same second, file permissions, failure on a
 * full disk, quantity formatting, paging and font choice.
 */
#include "services/receipt_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "document_reading.h"
#include "full_disk.h"
#include "platform/clock.h"
#include "platform/fonts.h"

namespace {

// These are the exact label texts the sheet is expected to draw, matched as whole substrings of
// the extracted PDF text, so any change to the sheet's wording must also be made here.
const QString kTitle = QString::fromUtf8("سجل النواقص اليومي");
const QString kRecordNumber = QString::fromUtf8("رقم السجل");
const QString kShopperLabel = QString::fromUtf8("المسوّاق / العميل");
const QString kUserLabel = QString::fromUtf8("المستخدم");
const QString kNotesPrefix = QString::fromUtf8("ملاحظات: ");
const QString kColQuality = QString::fromUtf8("الجودة");
const QString kColProduct = QString::fromUtf8("المادة");
const QString kKg = QString::fromUtf8("كيلو");
const QString kBox = QString::fromUtf8("صندوق");
const QString kReady = QString::fromUtf8("جاهز");
const QString kDefaultMarket = QString::fromUtf8("علوة الخضار");
const QString kSheetName = QString::fromUtf8("تقرير اليوم");
const QString kHInvoice = QString::fromUtf8("رقم الفاتورة");
const QString kHTotal = QString::fromUtf8("الإجمالي");
const QString kHType = QString::fromUtf8("النوع");
const QString kHCashier = QString::fromUtf8("الكاشير");
const QString kHDate = QString::fromUtf8("التاريخ");

// Builds one shortage line. Notes default to empty, so most callers leave them out.
DailyShortageItem item(const QString& name, ShortageUnit unit, double quantity,
                       const QString& notes = {}) {
  DailyShortageItem i;
  i.productName = name;
  i.unit = unit;
  i.quantity = quantity;
  i.itemNotes = notes;
  return i;
}

// Holds one kilogram line with notes and one box line, so a single sheet checks both unit labels
// and the two-decimal kilogram format (2.5 is expected as 2.50). itemsCount is set to match the
// two items.
DailyShortage record() {
  DailyShortage r;
  r.id = 7;
  r.recordNumber = QStringLiteral("DNS-20260509-001");
  r.shopperName = QStringLiteral("أبو علي");
  r.phone = QStringLiteral("07701234567");
  r.recordDate = QDateTime(QDate(2026, 5, 9), QTime(0, 0));
  r.requiredDate = QDateTime(QDate(2026, 5, 10), QTime(0, 0));
  r.status = ShortageStatus::ready;
  r.items = {item(QStringLiteral("طماطم"), ShortageUnit::kg, 2.5, QStringLiteral("حمراء")),
             item(QStringLiteral("خيار"), ShortageUnit::box, 3)};
  r.itemsCount = 2;
  return r;
}

// The signed-in user. The sheet shows this name beside the user label only when a session is
// passed.
UserSession session() {
  UserSession s;
  s.id = 3;
  s.name = QStringLiteral("سارة");
  s.roleName = QStringLiteral("cashier");
  return s;
}

class ReceiptServiceTest : public ::testing::Test {
 protected:
  // The fixed clock makes the time part of the file name predictable. Without it, the expected
  // path in the first test would depend on when the test runs.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    platform::setClock(
        std::make_shared<platform::FixedClock>(platform::localTime(2026, 5, 9, 14, 30, 5)));
  }
  // Passing nullptr puts the program back on its normal clock, so later tests are not frozen at
  // this moment.
  void TearDown() override { platform::setClock(nullptr); }

  // The folder the service writes into under the root it was given. Tests use it to check the
  // returned path and the folder contents.
  QString shortagesFolder() const {
    return dir_.filePath(QStringLiteral("Orvane Lumo/shortages"));
  }

  QTemporaryDir dir_;
  AppSettings settings_;
};

// The expected file name joins the record number with the clock's date and time to the second.
// Exactly one font, embedded and of type CID TrueType, means every text on the sheet is drawn from
// a single embedded face.
TEST_F(ReceiptServiceTest, SheetHoldsTheRecordItsItemsAndOneEmbeddedFont) {
  DailyShortage r = record();
  r.notes = QStringLiteral("قبل الظهر");
  const QString path = ReceiptService(dir_.path()).saveDailyShortagePdf(settings_, r, session());

  EXPECT_EQ(path, QDir(shortagesFolder())
                      .filePath(QStringLiteral("daily_shortage_DNS-20260509-001_20260509_143005.pdf")));
  const QString text = pdfText(path);
  for (const QString& expected :
       {kTitle, kDefaultMarket, kRecordNumber, QStringLiteral("DNS-20260509-001"), kShopperLabel,
        QStringLiteral("أبو علي"), QStringLiteral("07701234567"), QStringLiteral("2026/05/09"),
        QStringLiteral("2026/05/10"), kReady, kUserLabel, QStringLiteral("سارة"),
        kNotesPrefix + QStringLiteral("قبل الظهر"), kColProduct, kColQuality,
        QStringLiteral("طماطم"), QStringLiteral("حمراء"), kKg, QStringLiteral("2.50"),
        QStringLiteral("خيار"), kBox}) {
    // On failure, the whole extracted text is printed, so a missing label can be found by eye.
    EXPECT_GE(countOf(text, expected), 1) << expected.toStdString() << "\n" << text.toStdString();
  }
  EXPECT_EQ(pdfPages(path), 1);

  const QList<PdfFont> fonts = pdfFonts(path);
  ASSERT_EQ(fonts.size(), 1);
  EXPECT_TRUE(fonts.first().embedded);
  EXPECT_EQ(fonts.first().type, QStringLiteral("CID TrueType"));
}

// The notes line appears only when the notes hold something other than spaces. The user label and
// name appear only when a session is given.
TEST_F(ReceiptServiceTest, NotesLineAndUserPairOnlyWhenThereIsSomethingToShow) {
  struct Case {
    const char* why;
    QString notes;
    bool withSession;
    bool notesShown;
  } cases[] = {
      {"no notes, no session", QString(), false, false},
      {"blank notes", QStringLiteral("   "), true, false},
      {"notes and session", QStringLiteral("ملاحظة عاجلة"), true, true},
  };
  for (const auto& c : cases) {
    DailyShortage r = record();
    r.notes = c.notes;
    // std::nullopt stands for no signed-in user.
    const auto s = c.withSession ? std::optional<UserSession>(session()) : std::nullopt;
    const QString text = pdfText(ReceiptService(dir_.path()).saveDailyShortagePdf(settings_, r, s));
    EXPECT_EQ(countOf(text, kNotesPrefix) > 0, c.notesShown) << c.why;
    EXPECT_EQ(countOf(text, kUserLabel) > 0, c.withSession) << c.why;
    EXPECT_EQ(countOf(text, QStringLiteral("سارة")) > 0, c.withSession) << c.why;
  }
}

// The file name carries only the record number and the time to the second. With the clock fixed,
// the second save targets the same path and replaces the first file. The folder then holds one
// file, and that file shows the second shopper's name.
TEST_F(ReceiptServiceTest, SecondSheetInTheSameSecondReplacesTheFirst) {
  ReceiptService service(dir_.path());
  DailyShortage r = record();
  const QString first = service.saveDailyShortagePdf(settings_, r, std::nullopt);
  r.shopperName = QStringLiteral("أم حسن");
  const QString second = service.saveDailyShortagePdf(settings_, r, std::nullopt);
  EXPECT_EQ(first, second);
  EXPECT_EQ(QDir(shortagesFolder()).entryList(QDir::Files).size(), 1);
  EXPECT_GE(countOf(pdfText(second), QStringLiteral("أم حسن")), 1);
}

// Written the way the workbook is: the sheet is readable by this account only, in a folder
// closed to other accounts.
TEST_F(ReceiptServiceTest, TheSheetIsPrivateToTheUser) {
  // The file must be readable and writable by its owner alone (mode 600), and the folder must
  // grant nothing to group or others (no bits under 077).
  const QString path = ReceiptService(dir_.path()).saveDailyShortagePdf(settings_, record(), {});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(shortagesFolder()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

// On a full disk the sheet is an error, never an empty file reported as written; once there is
// space again it is written whole.
TEST_F(ReceiptServiceTest, OnAFullDiskTheSheetIsRefusedAndNothingIsLeftBehind) {
  // Uses a separate documents root, so only this tree sits on the filled disk. If the helper
  // cannot provide a full disk, the test is skipped with its reason.
  const QString documents = dir_.filePath(QStringLiteral("documents"));
  FullDisk disk(documents);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/Orvane Lumo/shortages")));
  const QString folder = documents + QStringLiteral("/Orvane Lumo/shortages");
  ReceiptService service(documents);
  // Tries two fill levels: 8 KiB free and nothing free. Each time, the save must throw
  // std::runtime_error, and the folder, hidden entries included, must be empty, so no partial or
  // temporary file is left.
  for (const qint64 free : {qint64(8 * 1024), qint64(0)}) {
    ASSERT_TRUE(disk.fill(free));
    EXPECT_THROW(service.saveDailyShortagePdf(settings_, record(), session()), std::runtime_error)
        << free;
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << free;
    // Space is released before the next fill level, and after the last one, so the closing save
    // can succeed.
    disk.free();
  }
  // The same service object then writes a complete sheet, shown by the record number being
  // readable in it.
  const QString path = service.saveDailyShortagePdf(settings_, record(), session());
  EXPECT_GE(countOf(pdfText(path), QStringLiteral("DNS-20260509-001")), 1);
}

// Kilograms get two decimals with rounding: 0.125 becomes 0.13 and 0.004 becomes 0.00. Boxes and
// cartons are rounded to a whole number with halves going up: 2.5 cartons read 3 and 1234.5 boxes
// read 1235.
TEST(ReceiptQuantities, KilogramsWithTwoDecimalsBoxesAndCartonsWhole) {
  struct Case {
    double quantity;
    ShortageUnit unit;
    const char* text;
  } cases[] = {
      {2.5, ShortageUnit::kg, "2.50"},      {3, ShortageUnit::box, "3"},
      {0.125, ShortageUnit::kg, "0.13"},    {12, ShortageUnit::kg, "12.00"},
      {2.5, ShortageUnit::carton, "3"},     {1234.5, ShortageUnit::box, "1235"},
      {0.004, ShortageUnit::kg, "0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReceiptService::quantityText(c.quantity, c.unit), QString::fromLatin1(c.text))
        << c.quantity;
  }
}

// 120 kilogram lines plus one line whose notes alone fill more than a page force at least four
// pages. The quality column header is repeated on every page, so its count equals the page count.
// The title appears on the first page only.
TEST_F(ReceiptServiceTest, LongRecordContinuesOnNewPagesWithTheHeaderRepeated) {
  DailyShortage r = record();
  r.items.clear();
  for (int i = 1; i <= 120; ++i) {
    // The names are zero-padded to three digits, so no name is a substring of another. The
    // quantities are i + 0.25, so the last kilogram line prints as 120.25.
    r.items.append(item(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), ShortageUnit::kg,
                        i + 0.25));
  }
  // One item whose notes alone are longer than a page.
  QString longNotes;
  for (int i = 0; i < 900; ++i) longNotes += QStringLiteral("تنبيه ");
  r.items.append(item(QStringLiteral("P999"), ShortageUnit::box, 1, longNotes + QStringLiteral("END")));
  const QString path = ReceiptService(dir_.path()).saveDailyShortagePdf(settings_, r, std::nullopt);

  const QString text = pdfText(path);
  const int pages = pdfPages(path);
  EXPECT_GE(pages, 4);
  EXPECT_EQ(countOf(text, kColQuality), pages);  // the header on every page
  EXPECT_EQ(countOf(text, kTitle), 1);           // the title on the first only
  // The kilogram label appears once per kilogram line. The long-notes line is in boxes and adds
  // none.
  EXPECT_EQ(countOf(text, kKg), 120);
  // Each name, and the END closing the long notes, must appear exactly once. This shows no line is
  // dropped or printed twice across a page break.
  for (const char* name : {"P001", "P060", "P120", "120.25", "P999", "END"}) {
    EXPECT_EQ(countOf(text, QString::fromLatin1(name)), 1) << name;
  }
  // All 900 words of the long notes survive being split across pages.
  EXPECT_EQ(countOf(text, QStringLiteral("تنبيه")), 900);
}

// documentFontFile looks in the Fonts folder under WINDIR. An empty result leaves the PDF writer
// on its default font, and rendering must still produce a PDF.
TEST(ReceiptFonts, WindowsFontsFolderIsUsedWhenPresentAndTheDefaultFontOtherwise) {
  // Any installed font that covers the Arabic letter serves as the file to copy in. The test
  // cannot run without one.
  const QString ttf = platform::fontconfigFontFile(QStringLiteral("Noto Sans Arabic"),
                                                   QString::fromUtf8("ا"));
  ASSERT_FALSE(ttf.isEmpty());
  QTemporaryDir windows;
  ASSERT_TRUE(QDir(windows.path()).mkpath(QStringLiteral("Fonts")));
  qputenv("WINDIR", windows.path().toLocal8Bit());

  // A Windows folder without any of the three fonts: the writer's default font.
  EXPECT_EQ(platform::documentFontFile(), QString());
  // renderDailyShortagePdf returns the PDF bytes without saving a file. The empty last argument
  // matches the empty font path just returned.
  const QByteArray plain =
      ReceiptService::renderDailyShortagePdf(AppSettings(), record(), std::nullopt, QString());
  EXPECT_TRUE(plain.startsWith("%PDF"));

  const QString tahoma = windows.filePath(QStringLiteral("Fonts/tahoma.ttf"));
  // Once a font is copied in under one of the names looked for, it becomes the chosen file.
  ASSERT_TRUE(QFile::copy(ttf, tahoma));
  EXPECT_EQ(platform::documentFontFile(), tahoma);
  // With WINDIR unset, that folder is no longer searched, so the copied font stops being found.
  qunsetenv("WINDIR");
  EXPECT_NE(platform::documentFontFile(), tahoma);
}

}  // namespace
