// The customers panel: balances against limits, new customers and debt payments.
#include <QLineEdit>
#include <QScrollBar>

#include "app_database/store_users_texts.h"
#include "panels_fixture.h"
#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/panel_texts.h"
#include "services/money_formatter.h"

namespace {

// Sets only id, limit and balance, so isOverLimit can be checked without a database or a panel.
Customer customerWith(double limit, double balance) {
  Customer c;
  c.id = 1;
  c.debtLimit = limit;
  c.currentBalance = balance;
  return c;
}

}  // namespace

class CustomersPanelTest : public PanelsTest {
 protected:
  // A customer stored with a limit and a balance; the controller reloaded.
  qint64 storeCustomer(const QString& name, double limit, double balance) {
    // addCustomer takes the limit but not a balance, so the balance is written into the row
    // directly on the next line. The controller is then reloaded and settled so the panel has
    // rebuilt before the id is returned.
    const qint64 id = db().addCustomer(name, QStringLiteral("0770"), QStringLiteral("Basra"), limit, 1);
    db()._execute("UPDATE customers SET current_balance = ? WHERE id = ?", {balance, id});
    controller().refreshSideData();
    settle();
    return id;
  }
  // Looks only among the cards the panel has built, which in a long list is a few of them. On no
  // match it records a failure and returns nullptr instead of aborting, so callers must check the
  // result.
  CustomerCard* cardOf(CustomersPanel* panel, const QString& name) {
    for (CustomerCard* card : panel->cards()) {
      if (card->customer().name == name) return card;
    }
    ADD_FAILURE() << "no card for " << name.toStdString();
    return nullptr;
  }
  // Reads the row itself rather than the controller's copy, so it shows what a payment really
  // stored.
  double storedBalance(qint64 id) {
    return db()._scalar("SELECT current_balance FROM customers WHERE id = ?", {id}).toDouble();
  }
};

// Limit 0 never flags, even at a balance of 1e9; a balance equal to the limit (5000 against 5000)
// is within, and 5001 is over. A negative limit (-10 with balance 5) is not flagged either.
TEST(CustomerLimit, ZeroMeansNoLimitAndEqualIsWithin) {
  EXPECT_FALSE(isOverLimit(customerWith(0, 1e9)));
  EXPECT_FALSE(isOverLimit(customerWith(5000, 5000)));
  EXPECT_TRUE(isOverLimit(customerWith(5000, 5001)));
  EXPECT_FALSE(isOverLimit(customerWith(5000, 0)));
  EXPECT_FALSE(isOverLimit(customerWith(-10, 5)));
}

TEST_F(CustomersPanelTest, EmptyListThenCardsColouredByTheLimit) {
  makeController();
  showScreen();
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  // The metrics read total balance, customer count and over-limit count; with no customers they
  // are money(0), 0 and 0.
  EXPECT_EQ(cardValues(panel->metrics()), (QStringList{MoneyFormatter::money(0), "0", "0"}));
  // The third card keeps the bad tone even when its count is 0.
  EXPECT_EQ(panel->metrics()->cards()[2]->tone(), QColor::fromRgba(meaning_colors::bad));
  EXPECT_TRUE(panel->cards().isEmpty());

  // The four names pair with the cases of CustomerLimit: no limit, on the limit, over it, and no
  // debt.
  storeCustomer(QStringLiteral("بلا حد"), 0, 90000);
  storeCustomer(QStringLiteral("على الحد"), 5000, 5000);
  storeCustomer(QStringLiteral("فوق الحد"), 5000, 5001);
  storeCustomer(QStringLiteral("بلا دين"), 1000, 0);
  // 90000 + 5000 + 5001 + 0 = 100001 in total, four customers, and only the 5001-against-5000 one
  // is over its limit.
  EXPECT_EQ(cardValues(panel->metrics()),
            (QStringList{MoneyFormatter::money(100001), "4", "1"}));
  ASSERT_EQ(panel->cards().size(), 4);
  // The store's order: largest balance first.
  EXPECT_EQ(panel->cards()[0]->customer().name, QStringLiteral("بلا حد"));

  CustomerCard* over = cardOf(panel, QStringLiteral("فوق الحد"));
  CustomerCard* equal = cardOf(panel, QStringLiteral("على الحد"));
  CustomerCard* none = cardOf(panel, QStringLiteral("بلا حد"));
  CustomerCard* clear = cardOf(panel, QStringLiteral("بلا دين"));
  ASSERT_TRUE(over && equal && none && clear);
  EXPECT_TRUE(over->overLimit());
  // Over the limit draws the balance in the bad colour; exactly on the limit stays neutral.
  EXPECT_EQ(over->balanceColor(), QColor::fromRgba(meaning_colors::bad));
  EXPECT_FALSE(equal->overLimit());
  EXPECT_EQ(equal->balanceColor(), QColor::fromRgba(meaning_colors::neutral));
  EXPECT_FALSE(none->overLimit());
  EXPECT_EQ(over->detailText(),
            QStringLiteral("0770") + panel_texts::phoneAddressSeparator + QStringLiteral("Basra"));
  EXPECT_EQ(over->balanceText(), MoneyFormatter::money(5001));
  // The pay button follows the balance: enabled at 5001, disabled for the customer with balance 0.
  EXPECT_TRUE(over->payButton()->isEnabled());
  EXPECT_FALSE(clear->payButton()->isEnabled());
  EXPECT_EQ(over->reminderButton()->toolTip(), panel_texts::whatsappReminder);
}

// The reminder is enabled by the flag "whatsapp" only: on, off, or missing from the store.
class ReminderFlag : public CustomersPanelTest,
                     public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(ReminderFlag, EnablesTheReminderButtonThatSendsNothing) {
  db().addCustomer(QStringLiteral("أم حسن"), QString(), QString(), 0, 1);
  // The flag row is changed before makeController, so the controller reads it as it starts.
  db()._execute(GetParam().first);
  makeController();
  CustomersPanel panel(controller());
  ASSERT_EQ(panel.cards().size(), 1);
  EXPECT_EQ(panel.cards()[0]->reminderButton()->isEnabled(), GetParam().second);
  // Clicking the reminder adds no audit log row in any of the three cases; the count before and
  // after must match.
  const qint64 audits = count("audit_logs");
  panel.cards()[0]->reminderButton()->click();
  EXPECT_EQ(count("audit_logs"), audits);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ReminderFlag,
    ::testing::Values(
        std::pair{"UPDATE feature_flags SET is_enabled = 1 WHERE key = 'whatsapp'", true},
        std::pair{"UPDATE feature_flags SET is_enabled = 0 WHERE key = 'whatsapp'", false},
        std::pair{"DELETE FROM feature_flags WHERE key = 'whatsapp'", false}));

TEST_F(CustomersPanelTest, NewCustomerIsStoredTrimmedWithItsLimit) {
  makeController();
  showScreen();
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  panel->newCustomerButton()->click();
  settle();
  auto* dialog = openDialog<CustomerDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), panel_texts::addCustomerTitle);
  EXPECT_EQ(dialog->saveButton()->text(), panel_texts::save);
  EXPECT_EQ(dialog->cancelButton()->text(), panel_texts::cancel);
  // The limit field starts at "0", which CustomerLimit shows to mean no limit.
  EXPECT_EQ(dialog->debtLimitField()->text(), QStringLiteral("0"));
  dialog->nameField()->setText(QStringLiteral("  مطعم الرافدين "));
  dialog->phoneField()->setText(QStringLiteral(" 0780 "));
  dialog->addressField()->setText(QStringLiteral(" السوق "));
  // Spaces around every field are trimmed before storing. The limit keeps its fraction (250000.5)
  // even though money() would show it rounded.
  dialog->debtLimitField()->setText(QStringLiteral(" 250000.5 "));
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<CustomerDialog>(), nullptr);
  const auto rows = db()._query("SELECT name, phone, address, debt_limit, current_balance FROM customers");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("name").toString(), QStringLiteral("مطعم الرافدين"));
  EXPECT_EQ(rows[0].value("phone").toString(), QStringLiteral("0780"));
  EXPECT_EQ(rows[0].value("address").toString(), QStringLiteral("السوق"));
  EXPECT_DOUBLE_EQ(rows[0].value("debt_limit").toDouble(), 250000.5);
  // A new customer always starts owing nothing, whatever limit was given.
  EXPECT_DOUBLE_EQ(rows[0].value("current_balance").toDouble(), 0);
  ASSERT_EQ(panel->cards().size(), 1);

  // A limit is money: "1,000" is a thousand, read the same as in the header's dialog; letters
  // are refused by the field's name and keep the dialog. Cancel stores nothing.
  panel->newCustomerButton()->click();
  settle();
  dialog = openDialog<CustomerDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->nameField()->setText(QStringLiteral("أبو سعد"));
  // A word for a thousand is not a number. The dialog stays open, its message names the debt-limit
  // field, and nothing new is stored.
  dialog->debtLimitField()->setText(QStringLiteral("ألف"));
  dialog->save();
  settle();
  ASSERT_EQ(openDialog<CustomerDialog>(), dialog);
  EXPECT_TRUE(dialog->messageLabel()->text().contains(panel_texts::debtLimit));
  EXPECT_EQ(count("customers"), 1);
  // Three digits after the comma make it a thousands mark, so "1,000" is stored as 1000.
  dialog->debtLimitField()->setText(QStringLiteral("1,000"));
  dialog->save();
  settle();
  EXPECT_EQ(db()._scalar("SELECT debt_limit FROM customers ORDER BY id DESC LIMIT 1").toDouble(),
            1000);
  panel->newCustomerButton()->click();
  settle();
  // Cancel closes without storing, so the count stays at the two saved customers.
  openDialog<CustomerDialog>()->cancelButton()->click();
  settle();
  EXPECT_EQ(count("customers"), 2);
}

TEST_F(CustomersPanelTest, PaymentOffersTheBalanceAsShownAndLowersIt) {
  makeController();
  showScreen();
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  const qint64 id = storeCustomer(QStringLiteral("أبو علي"), 0, 12500.5);
  ASSERT_EQ(panel->cards().size(), 1);
  panel->cards()[0]->payButton()->click();
  settle();
  auto* dialog = openDialog<DebtPaymentDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), panel_texts::payDebtTitlePrefix + QStringLiteral("أبو علي"));
  EXPECT_EQ(dialog->saveButton()->text(), panel_texts::recordPayment);
  // The figure the card shows, to the whole dinar; saved as offered, it pays the debt to 0.
  EXPECT_EQ(panel->cards()[0]->balanceText(), MoneyFormatter::money(12501));
  EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("12501"));
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<DebtPaymentDialog>(), nullptr);
  // The payment of 12501 is half a dinar above the stored 12500.5, yet it is accepted. The balance
  // ends at 0, not -0.5, while the payment row keeps the 12501 that was typed.
  EXPECT_EQ(storedBalance(id), 0);
  EXPECT_EQ(db()._scalar("SELECT amount FROM debt_payments").toDouble(), 12501);
  EXPECT_FALSE(panel->cards()[0]->payButton()->isEnabled());

  // A part payment lowers the stored balance; more than the balance is refused, naming it.
  db()._execute("UPDATE customers SET current_balance = 9000 WHERE id = ?", {id});
  controller().refreshSideData();
  settle();
  panel->cards()[0]->payButton()->click();
  settle();
  dialog = openDialog<DebtPaymentDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->amountField()->setText(QStringLiteral("2500"));
  dialog->save();
  settle();
  // 9000 - 2500 = 6500, and the card follows the stored value after the save.
  EXPECT_EQ(storedBalance(id), 6500);
  EXPECT_EQ(panel->cards()[0]->balanceText(), MoneyFormatter::money(6500));
  panel->cards()[0]->payButton()->click();
  settle();
  dialog = openDialog<DebtPaymentDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->amountField()->setText(QStringLiteral("10000"));
  dialog->save();
  settle();
  ASSERT_EQ(openDialog<DebtPaymentDialog>(), dialog);
  // 10000 is above 6500, so the message is the refusal text followed by the balance as money()
  // shows it.
  EXPECT_EQ(dialog->messageLabel()->text(),
            QString::fromUtf8(store_texts::kPaymentAboveBalance) + QStringLiteral("6,500 ") +
                QString::fromUtf8(store_texts::kCurrencySign));
  // The refused amount stays in the field and the balance is untouched. The payment count is still
  // 2: the full payment and the 2500 part.
  EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("10000"));
  EXPECT_EQ(storedBalance(id), 6500);
  EXPECT_EQ(count("debt_payments"), 2);
  // The grouped "6,500" reads as exactly the balance and clears it.
  dialog->amountField()->setText(QStringLiteral("6,500"));
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<DebtPaymentDialog>(), nullptr);
  EXPECT_EQ(storedBalance(id), 0);

  // A balance below half a dinar shows as 0 yet is owed: the dialog offers it exactly, since 0
  // would be refused, and saved as offered it clears the debt.
  db()._execute("UPDATE customers SET current_balance = 0.4 WHERE id = ?", {id});
  controller().refreshSideData();
  settle();
  ASSERT_TRUE(panel->cards()[0]->payButton()->isEnabled());
  panel->cards()[0]->payButton()->click();
  settle();
  dialog = openDialog<DebtPaymentDialog>();
  ASSERT_NE(dialog, nullptr);
  // The field offers the exact 0.4 instead of the rounded 0, which the next test shows is refused.
  EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("0.4"));
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<DebtPaymentDialog>(), nullptr);
  EXPECT_EQ(storedBalance(id), 0);
  EXPECT_FALSE(panel->cards()[0]->payButton()->isEnabled());
}

TEST_F(CustomersPanelTest, RefusedPaymentKeepsTheDialogOpenWithTheReason) {
  makeController();
  showScreen();
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  const qint64 id = storeCustomer(QStringLiteral("أبو علي"), 0, 3000);
  panel->cards()[0]->payButton()->click();
  settle();
  auto* dialog = openDialog<DebtPaymentDialog>();
  ASSERT_NE(dialog, nullptr);
  // Zero, negative, unreadable and empty amounts are each refused. Every time the dialog stays
  // with a visible reason, keeps the typed text and leaves save enabled for another try.
  for (const QString& typed : {QStringLiteral("0"), QStringLiteral("-500"), QStringLiteral("abc"),
                               QString()}) {
    dialog->amountField()->setText(typed);
    dialog->save();
    settle();
    ASSERT_EQ(openDialog<DebtPaymentDialog>(), dialog) << typed.toStdString();
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_FALSE(dialog->messageLabel()->text().isEmpty());
    EXPECT_EQ(dialog->amountField()->text(), typed);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
  }
  // None of the refusals wrote a payment; the valid 1000 then takes 3000 down to 2000.
  EXPECT_EQ(count("debt_payments"), 0);
  EXPECT_EQ(storedBalance(id), 3000);
  dialog->amountField()->setText(QStringLiteral("1000"));
  dialog->save();
  settle();
  EXPECT_EQ(openDialog<DebtPaymentDialog>(), nullptr);
  EXPECT_EQ(storedBalance(id), 2000);
}

TEST_F(CustomersPanelTest, ALongListBuildsOnlyTheCardsInViewAndScrollsToTheLast) {
  for (int i = 0; i < 150; ++i) {
    // Three-digit zero-padded names; balance 1000 + i gives the last customer the largest balance,
    // 1149.
    const qint64 id = db().addCustomer(QStringLiteral("عميل %1").arg(i, 3, 10, QLatin1Char('0')),
                                       QString(), QString(), 0, 1);
    db()._execute("UPDATE customers SET current_balance = ? WHERE id = ?", {1000 + i, id});
  }
  makeController();
  showScreen();
  CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(panel, nullptr);
  // The count card covers all 150 customers even though only a few cards exist.
  EXPECT_EQ(panel->metrics()->cards()[1]->value(), QStringLiteral("150"));
  const QList<CustomerCard*> first = panel->cards();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_LT(first.size(), 20);
  // The panel holds no card widgets besides those it reports, so the rest were never built.
  EXPECT_EQ(panel->findChildren<CustomerCard*>().size(), first.size());
  EXPECT_EQ(first[0]->customer().name, QStringLiteral("عميل 149"));  // largest balance first

  // A notification refills the same cards.
  controller().refreshSideData();
  settle();
  // The refresh fills the same card objects; the pointers match, not just the names.
  EXPECT_EQ(panel->cards(), first);

  QScrollBar* bar = panel->customerList()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  const QList<CustomerCard*> last = panel->cards();
  ASSERT_FALSE(last.isEmpty());
  // Scrolled to the end, the last card is customer 000 with the smallest balance, 1000.
  EXPECT_EQ(last.last()->customer().name, QStringLiteral("عميل 000"));
  EXPECT_TRUE(last.last()->isVisible());
  // Scrolling reuses the cards: at most one more than the first view, since the end of the list
  // can leave a card partly in view.
  EXPECT_LE(panel->findChildren<CustomerCard*>().size(), first.size() + 1);
}
