// The fields and menus of the selling dialogs in a right-to-left dialog: a field of words (a
// Latin name, password dots included) keeps its text and cursor at the start edge, figures stay
// at the right, and every menu is the program's own drop-down.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "dialogs_fixture.h"
#include "screens/management_panels/panel_frame.h"
#include "screens/pos_screen/price_dialogs.h"
#include "screens/pos_screen/price_list.h"
#include "screens/pos_screen/quick_dialogs.h"
#include "screens/pos_screen/quick_shortage_dialog.h"
#include "screens/shared_controls.h"

TEST_F(DialogsTest, WordFieldsStartAtTheRightEdgeAndEveryMenuIsTheSharedDropDown) {
  makeController();
  QList<QPointer<QDialog>> dialogs = {
      _showQuickCustomerDialog(page(), controller()), _showQuickShortageDialog(page(), controller()),
      _showQuickIncomingDialog(page(), controller()), _showQuickPriceListDialog(page(), controller()),
      new PriceAccessDialog(controller(), std::nullopt, page())};
  dialogs.last()->show();
  settle();
  for (const QPointer<QDialog>& d : dialogs) ASSERT_TRUE(d);

  // Where the cursor stands in the field, empty and after typing, as a share of its width from
  // the left: near 1 at the right edge.
  const auto cursorShare = [](QLineEdit* field) {
    return double(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()) / field->width();
  };
  const struct {
    const char* field;
    QString typed;
  } fields[] = {
      {"customerNameField", QStringLiteral("Abu Ali")},       {"customerAddressField", QStringLiteral("Karrada")},
      {"shortageShopperField", QStringLiteral("Hotel Dijla")}, {"shortageItemNoteField", QStringLiteral("fresh")},
      {"priceAccessPassword", QStringLiteral("1234")},        {"customerDebtLimitField", QStringLiteral("1500")},
      {"incomingBoxesField", QStringLiteral("12")},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.field);
    QLineEdit* field = nullptr;
    for (const QPointer<QDialog>& d : dialogs) {
      if (field == nullptr) field = d->findChild<QLineEdit*>(QString::fromLatin1(f.field));
    }
    ASSERT_NE(field, nullptr);
    field->clear();
    settle();
    EXPECT_GT(cursorShare(field), 0.8);
    field->setText(f.typed);
    field->end(false);
    settle();
    EXPECT_GT(cursorShare(field), 0.8);
  }
  auto* priceList = qobject_cast<QuickPriceListDialog*>(dialogs[3].data());
  ASSERT_NE(priceList, nullptr);
  priceList->searchField()->setText(QStringLiteral("Tomato"));
  priceList->searchField()->end(false);
  settle();
  EXPECT_GT(cursorShare(priceList->searchField()), 0.8);

  // No menu falls back to the platform's combo box.
  int menus = 0;
  for (const QPointer<QDialog>& d : dialogs) {
    for (QComboBox* menu : d->findChildren<QComboBox*>()) {
      ++menus;
      EXPECT_NE(qobject_cast<DropDown*>(menu), nullptr) << menu->objectName().toStdString();
    }
  }
  EXPECT_GE(menus, 4);  // the incoming product, and the shortage's product, unit and quality
  for (const QPointer<QDialog>& d : dialogs) {
    if (d) d->reject();
  }
}

TEST_F(DialogsTest, TypedFiguresReadLeftToRightWithTheirSignInFrontAtTheRightEdge) {
  makeController();
  QList<QPointer<QDialog>> dialogs = {_showQuickCustomerDialog(page(), controller()),
                                      _showQuickIncomingDialog(page(), controller()),
                                      _showQuickShortageDialog(page(), controller())};
  auto* backOffice = new PanelDialog(QStringLiteral("t"), 400, QStringLiteral("حفظ"), page());
  QLineEdit* panelField = backOffice->addField(QStringLiteral("المبلغ"), QString(), true);
  panelField->setObjectName(QStringLiteral("panelAmount"));
  backOffice->show();
  dialogs.append(backOffice);
  settle();
  // Where the cursor stands before the text's first character and after its last.
  const auto cursorX = [](QLineEdit* field, int position) {
    field->setCursorPosition(position);
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  };
  for (const char* name : {"customerDebtLimitField", "incomingBoxesField", "incomingPurchasePriceField",
                           "shortageQuantityField", "panelAmount"}) {
    SCOPED_TRACE(name);
    QLineEdit* field = nullptr;
    for (const QPointer<QDialog>& d : dialogs) {
      if (field == nullptr && d) field = d->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("-1"));
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("-1"));  // only the display changes
    // "-1", not "1-": the sign stands left of the digit, and the figure at the right edge.
    const int beforeSign = cursorX(field, 0);
    const int afterDigit = cursorX(field, 2);
    EXPECT_LT(beforeSign, afterDigit);
    EXPECT_GT(double(afterDigit) / field->width(), 0.8);
  }
  // A phone's groups keep their order: the first group stands left of the last.
  for (const char* name : {"customerPhoneField", "shortagePhoneField"}) {
    SCOPED_TRACE(name);
    QLineEdit* field = nullptr;
    for (const QPointer<QDialog>& d : dialogs) {
      if (field == nullptr && d) field = d->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("0770 123 4567"));
    settle();
    EXPECT_LT(cursorX(field, 1), cursorX(field, 12));
    EXPECT_GT(double(cursorX(field, 13)) / field->width(), 0.8);
  }
  for (const QPointer<QDialog>& d : dialogs) {
    if (d) d->reject();
  }
}
