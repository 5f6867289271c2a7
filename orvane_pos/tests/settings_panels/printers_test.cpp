// The program section: the stored printer list, the rules of adding, removing and choosing the
// default printer, the system's printers asked for off the user-interface thread, and the save.
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "settings_fixture.h"

namespace {

const QStringList kFallback{QStringLiteral("Stored")};

TEST(DecodeStringList, KeepsTrimmedTextElementsOnceAndFallsBackOnAnythingElse) {
  const struct {
    const char* text;
    QStringList expected;
  } cases[] = {
      {"", kFallback},
      {"   ", kFallback},
      {"not json", kFallback},
      {"{\"a\": \"b\"}", kFallback},
      {"\"A\"", kFallback},
      {"[", kFallback},
      {"[]", {}},
      {"[\"  A \", \"A\", \"\", 5]", {QStringLiteral("A")}},
      {"[\"B\", null, [\"C\"], {\"d\": 1}, \"  \", \"A\", \"B\"]", {"B", "A"}},
      {"[\"\xd8\xb7\xd8\xa7\xd8\xa8\xd8\xb9\xd8\xa9 1\"]", {QString::fromUtf8("\xd8\xb7\xd8\xa7\xd8\xa8\xd8\xb9\xd8\xa9 1")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_decodeStringList(QString::fromUtf8(c.text), kFallback), c.expected) << c.text;
  }
}

TEST(PrinterLists, AddingRemovingAndChoosingFollowTheRules) {
  PrinterLists lists = PrinterLists::fromStoredName(QStringLiteral(" Front "));
  EXPECT_EQ(lists.selected, " Front ");
  EXPECT_EQ(lists.configured, QStringList{"Front"});
  EXPECT_TRUE(PrinterLists::fromStoredName(QStringLiteral("  ")).configured.isEmpty());

  // Nothing selected: the first printer added becomes the default; the menu takes it, sorted.
  PrinterLists empty;
  empty.available = {QStringLiteral("b-printer")};
  empty._addSelectedPrinter(QStringLiteral("  Zed "));
  empty._addSelectedPrinter(QStringLiteral("Alpha"));
  empty._addSelectedPrinter(QStringLiteral("Zed"));  // already configured: no change
  empty._addSelectedPrinter(QStringLiteral("   "));
  EXPECT_EQ(empty.configured, (QStringList{"Zed", "Alpha"}));
  EXPECT_EQ(empty.selected, "Zed");
  EXPECT_EQ(empty.available, (QStringList{"Alpha", "Zed", "b-printer"}));  // character codes

  // Removing the default selects the first one left; removing the last leaves none.
  empty._removeSelectedPrinter(QStringLiteral("Zed"));
  EXPECT_EQ(empty.selected, "Alpha");
  empty._removeSelectedPrinter(QStringLiteral("Alpha"));
  EXPECT_EQ(empty.selected, "");
  EXPECT_TRUE(empty.configured.isEmpty());
  // Removing another printer keeps the default.
  PrinterLists two;
  two._addSelectedPrinter(QStringLiteral("A"));
  two._addSelectedPrinter(QStringLiteral("B"));
  two._removeSelectedPrinter(QStringLiteral("B"));
  EXPECT_EQ(two.selected, "A");
}

TEST(PrinterLists, SystemPrintersMergeWithTheConfiguredOnesAndAFailureKeepsTheDefault) {
  PrinterLists lists;
  lists.selected = QStringLiteral("Gone");
  lists.configured = {QStringLiteral("Manual"), QStringLiteral("Epson")};
  lists.applySystemPrinters(QStringList{"Epson", "Canon", "Epson"});
  // The system's names sorted and once, then the configured ones missing, the default first.
  EXPECT_EQ(lists.available, (QStringList{"Gone", "Canon", "Epson", "Manual"}));

  lists.applySystemPrinters(std::nullopt);
  EXPECT_EQ(lists.available, QStringList{"Gone"});
  PrinterLists none;
  none.available = {QStringLiteral("Old")};
  none.applySystemPrinters(std::nullopt);
  EXPECT_EQ(none.available, QStringList{"Old"});
}

using ProgramSection = SettingsPanelTest;

TEST_F(ProgramSection, AnEmptyStoredListLeavesNoChipButKeepsTheStoredDefault) {
  db().upsertSetting(QStringLiteral("printer_name"), QStringLiteral("Counter"));
  struct Case {
    const char* stored;
    QStringList chips;
  } cases[] = {
      {"[]", {}},
      {"not json", {"Counter"}},
      {"{\"x\": 1}", {"Counter"}},
      {"[\" A \", \"A\", \"\", 5]", {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db().upsertSetting(QStringLiteral("printers_json"), QString::fromUtf8(c.stored));
    freshScreen();
    SettingsPanel* panel = openSettings();
    ASSERT_NE(panel, nullptr);
    SettingsProgramSection* program = panel->programSection();
    EXPECT_EQ(program->printers().configured, c.chips);
    EXPECT_EQ(program->printers().selected, "Counter");
    EXPECT_EQ(program->deviceList()->chips().size(), c.chips.size());
    EXPECT_EQ(program->deviceList()->emptyText()->isVisibleTo(program), c.chips.isEmpty());
  }
}

TEST_F(ProgramSection, TypedPrintersChipsAndTheSaveGoThroughTheController) {
  printers(QStringList{QStringLiteral("Office Laser"), QStringLiteral("Counter 80")});
  makeController();
  showScreen();
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->sectionKey(), "scale");
  EXPECT_FALSE(panel->headerSaveButton()->isVisible());
  panel->selectSection(QStringLiteral("program"));
  settle();
  EXPECT_TRUE(panel->headerSaveButton()->isVisible());
  SettingsProgramSection* program = panel->programSection();
  EXPECT_EQ(program->printers().available, (QStringList{"Counter 80", "Office Laser"}));
  EXPECT_EQ(program->printerMenu()->actions().size(), 2);

  // The menu, Enter in the manual field and "إضافة" each add one printer.
  program->printerMenu()->actions()[1]->trigger();
  program->manualField()->setText(QStringLiteral("  Kitchen "));
  pressKey(program->manualField(), Qt::Key_Return);
  EXPECT_TRUE(program->manualField()->text().isEmpty());
  program->manualField()->setText(QStringLiteral("Office Laser"));
  program->addButton()->click();
  EXPECT_TRUE(program->manualField()->text().isEmpty());
  settle();
  EXPECT_EQ(program->printers().configured, (QStringList{"Office Laser", "Kitchen"}));
  EXPECT_EQ(program->printers().selected, "Office Laser");
  QList<QPushButton*> chips = program->deviceList()->chips();
  ASSERT_EQ(chips.size(), 2);
  EXPECT_TRUE(chips[0]->text().startsWith("Office Laser"));
  EXPECT_NE(chips[0]->text(), "Office Laser");  // the default is marked
  EXPECT_TRUE(chips[0]->isChecked());
  EXPECT_EQ(chips[1]->text(), "Kitchen");

  // Tapping a chip makes it the default; its delete mark removes it.
  chips[1]->click();
  settle();
  EXPECT_EQ(program->printers().selected, "Kitchen");
  program->deviceList()->chips()[1]->findChild<QToolButton*>("printerChipDelete")->click();
  settle();
  EXPECT_EQ(program->printers().selected, "Office Laser");
  EXPECT_EQ(program->printers().configured, QStringList{"Office Laser"});

  // What was typed survives a visit to another section; the header button saves.
  program->marketNameField()->setText(QStringLiteral("  Souq Al Khudar "));
  program->phoneField()->setText(QStringLiteral("0770"));
  panel->selectSection(QStringLiteral("users"));
  panel->selectSection(QStringLiteral("program"));
  EXPECT_EQ(program->marketNameField()->text(), "  Souq Al Khudar ");
  panel->headerSaveButton()->click();
  settle();
  EXPECT_EQ(db().setting("market_name"), "Souq Al Khudar");
  EXPECT_EQ(db().setting("phone"), "0770");
  EXPECT_EQ(db().setting("printer_name"), "Office Laser");
  EXPECT_EQ(db().setting("printers_json"), "[\"Office Laser\"]");
}

TEST_F(ProgramSection, NoPrintServiceOffersTheDefaultOnlyAndShowsNoError) {
  printers(std::nullopt);
  makeController();
  ASSERT_TRUE(controller().saveMainSettings("Shop", "", "Front", {"Front", "Back"}));
  showScreen();
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  SettingsProgramSection* program = panel->programSection();
  EXPECT_EQ(program->printers().available, QStringList{"Front"});
  EXPECT_FALSE(program->progressRing()->isVisibleTo(program));
  EXPECT_TRUE(program->refreshPrintersButton()->isVisibleTo(program));
  EXPECT_TRUE(reportedErrors_.isEmpty());
}

TEST_F(ProgramSection, ASlowPrintServiceNeverHoldsTheScreen) {
  HeldPrintService service;
  printerEnumerator() = service.enumerator(QStringList{QStringLiteral("Late Printer")});
  makeController();
  showScreen();
  // The panel opens and works while the print service has not answered.
  SettingsPanel* panel = openModule<SettingsPanel>(QStringLiteral("settings"));
  ASSERT_NE(panel, nullptr);
  SettingsProgramSection* program = panel->programSection();
  ASSERT_TRUE(waitUntil([&] { return service.asked() == 1; }));
  EXPECT_TRUE(program->loadingPrinters());
  panel->selectSection(QStringLiteral("program"));
  settle();
  EXPECT_TRUE(program->progressRing()->isVisible());
  EXPECT_FALSE(program->refreshPrintersButton()->isVisible());
  program->manualField()->setText(QStringLiteral("Typed"));
  program->addButton()->click();
  EXPECT_EQ(program->printers().configured, QStringList{"Typed"});

  // The panel opened again while the service hangs waits for the same answer: a hung service
  // never piles up waiting threads.
  controller().selectModule(QStringLiteral("home"));
  settle();
  panel = openModule<SettingsPanel>(QStringLiteral("settings"));
  ASSERT_NE(panel, nullptr);
  program = panel->programSection();
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(service.asked(), 1);
  EXPECT_TRUE(program->loadingPrinters());
  program->_addSelectedPrinter(QStringLiteral("Typed"));

  service.release();
  ASSERT_TRUE(waitUntil([&] { return !program->loadingPrinters(); }));
  EXPECT_EQ(program->printers().available, (QStringList{"Late Printer", "Typed"}));
  EXPECT_FALSE(program->progressRing()->isVisible());

  // The refresh button asks again; a panel closed before the answer takes nothing from it.
  HeldPrintService again;
  printerEnumerator() = again.enumerator(QStringList{QStringLiteral("Never Shown")});
  program->refreshPrintersButton()->click();
  ASSERT_TRUE(waitUntil([&] { return again.asked() == 1; }));
  controller().selectModule(QStringLiteral("home"));
  settle();
  again.release();
  waitForPrinterEnumeration(3000);
  settle();
  EXPECT_TRUE(reportedErrors_.isEmpty());
}

}  // namespace
