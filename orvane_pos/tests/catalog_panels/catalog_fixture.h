#pragma once
// The catalog and daily-shortage panels inside the real selling screen, on a real store in a
// temporary folder, signed in as the administrator.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "models/row_reader.h"
#include "panels_fixture.h"
#include "screens/management_panels/painted_rows.h"

class CatalogPanelsTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    makeController();
    showScreen();
  }

  // Presses a control of a painted list row as the mouse would.
  static void pressControl(PaintedRowList* list, int row, int id) {
    const PaintedRowList::Control c = list->control(row, id);
    ASSERT_GE(c.id, 0) << "no control " << id << " in row " << row;
    click(list->viewport(), c.rect.center());
  }

  // A record saved through the controller; dates are days from today.
  qint64 saveRecord(const QString& shopper, ShortageStatus status, int recordedInDays,
                    int dueInDays, QList<DailyShortageItem> items = {}) {
    const QDateTime now = models::nowLocal();
    if (items.isEmpty()) items.append(kgItem(QStringLiteral("طماطة"), 2));
    const ActionResult r = controller().saveDailyShortage(
        items, QString(), QStringLiteral("0770"), now.addDays(recordedInDays),
        now.addDays(dueInDays), shopper, status);
    EXPECT_TRUE(r.ok) << r.errorText.toStdString();
    settle();
    return db()._scalar("SELECT MAX(id) FROM daily_shortages").toLongLong();
  }

  static DailyShortageItem kgItem(const QString& name, double quantity) {
    DailyShortageItem item;
    item.productName = name;
    item.quantity = quantity;
    return item;
  }

  // Types into a field as a keyboard would, after clearing it.
  static void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    pressKey(field, Qt::Key_Delete);
    typeText(field, text);
  }

  // Chooses an entry of a menu as the user would (the menu's activated signal).
  static void choose(QComboBox* menu, int index) {
    menu->setCurrentIndex(index);
    Q_EMIT menu->activated(index);
  }
};
