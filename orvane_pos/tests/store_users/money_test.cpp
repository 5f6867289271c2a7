#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app_database/store_users_texts.h"
#include "models/models.h"
#include "temp_store.h"

namespace {

class MoneyTest : public TempStoreTest {
 protected:
  qint64 customer(const QString& name, double balance) {
    const qint64 id = db().addCustomer(name, "0770", "", 0, 1);
    db()._execute("UPDATE customers SET current_balance = ? WHERE id = ?", {balance, id});
    return id;
  }
  double balance(qint64 id) {
    return db()._scalar("SELECT current_balance FROM customers WHERE id = ?", {id}).toDouble();
  }
  // Makes every insert into the table fail, to show that the operation leaves nothing.
  void refuseInserts(const std::string& table) {
    db()._execute("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                  " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
};

TEST_F(MoneyTest, CustomersListLargestDebtorFirstThenByNameUpTo200) {
  customer("Zaid", 500);
  customer("Ali", 500);
  customer("Huda", 9000);
  customer("Bassim", 0);
  auto list = db().customers();
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[0].name, "Huda");
  EXPECT_EQ(list[1].name, "Ali");
  EXPECT_EQ(list[2].name, "Zaid");
  EXPECT_EQ(list[3].name, "Bassim");
  for (int i = 0; i < 200; ++i) customer(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), 1);
  list = db().customers();
  EXPECT_EQ(list.size(), 200);
  EXPECT_EQ(list.last().name, "C196");  // the lowest balances come last and fall off the end
}

TEST_F(MoneyTest, AddCustomerStoresAsPassedAndAudits) {
  const qint64 id = db().addCustomer("Umm Ahmad", "0771", "Karrada", 50000, 1);
  const auto row = db()._queryOne("SELECT * FROM customers WHERE id = ?", {id});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("phone").toString(), "0771");
  EXPECT_EQ(row->value("debt_limit").toDouble(), 50000);
  EXPECT_EQ(row->value("current_balance").toDouble(), 0);
  EXPECT_EQ(row->value("sync_status").toString(), "pending");
  EXPECT_EQ(count("audit_logs", "action = 'customer_created' AND entity_id = '" +
                                    std::to_string(id) + "' AND new_value = 'Umm Ahmad' "
                                    "AND user_id = 1"),
            1);
}

// What the customer owes is what may be paid: a payment above it would take money in that is
// owed back to the customer nowhere. The refusal names the balance and writes nothing.
TEST_F(MoneyTest, PaymentAboveTheBalanceIsRefusedNamingTheBalance) {
  const qint64 id = customer("Ali", 12500);
  const qint64 audits = count("audit_logs");
  try {
    db().payDebt(id, 20000, 1);
    ADD_FAILURE() << "a payment above the balance was taken";
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(),
              std::string(store_texts::kPaymentAboveBalance) + "12,500 " + store_texts::kCurrencySign);
  }
  EXPECT_EQ(balance(id), 12500);
  EXPECT_EQ(count("debt_payments"), 0);
  EXPECT_EQ(count("audit_logs"), audits);

  // Up to the balance, the payment is stored as it was paid.
  db().payDebt(id, 12500, 1);
  EXPECT_EQ(balance(id), 0);
  const auto pays = db()._query("SELECT amount, payment_method, user_id FROM debt_payments");
  ASSERT_EQ(pays.size(), 1);
  EXPECT_EQ(pays[0].value("amount").toDouble(), 12500);
  EXPECT_EQ(pays[0].value("payment_method").toString(), "cash");
  EXPECT_EQ(pays[0].value("user_id").toLongLong(), 1);
  const auto audit = db()._queryOne(
      "SELECT entity_id, new_value FROM audit_logs WHERE action = 'debt_payment'");
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->value("entity_id").toString(), QString::number(id));
  EXPECT_EQ(audit->value("new_value").toString(), "12500.0");
  // A paid-up customer owes nothing more.
  EXPECT_THROW(db().payDebt(id, 1, 1), StoreArgumentError);

  // A balance with a fraction is owed as it is shown, to the whole dinar.
  const qint64 other = customer("Huda", 5000);
  db().payDebt(other, 1250.5, 1);
  EXPECT_EQ(balance(other), 3749.5);
  try {
    db().payDebt(other, 3751, 1);
    ADD_FAILURE() << "a payment above the balance was taken";
  } catch (const StoreArgumentError& e) {
    EXPECT_EQ(e.sentence(),
              std::string(store_texts::kPaymentAboveBalance) + "3,750 " + store_texts::kCurrencySign);
  }
  db().payDebt(other, 3750, 1);
  EXPECT_EQ(balance(other), 0);
}

// The card shows a balance rounded to the whole dinar (halves away from zero); that figure, or
// the exact balance where it is more, pays the debt to 0. One dinar (or one fils) more is
// refused, naming the most that may be paid.
TEST_F(MoneyTest, TheBalanceAsShownPaysItToZero) {
  struct Case {
    double balance;
    double paid;           // accepted, balance then 0
    double refused;        // refused, nothing written
    const char* named;     // the balance the refusal names
  };
  const Case cases[] = {
      {12500.5, 12501, 12502, "12,501"},
      {12500.5, 12500.5, 12501.01, "12,501"},
      {12500.4, 12500.4, 12501, "12,500.4"},
      {12500.4, 12500, 12501, "12,500.4"},
      {12499.6, 12500, 12501, "12,500"},
      {12500.6, 12501, 12502, "12,501"},
      {0.5, 1, 2, "1"},
      {0.4, 0.4, 1, "0.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    const qint64 id = customer("Walk-in", c.balance);
    const qint64 payments = count("debt_payments");
    try {
      db().payDebt(id, c.refused, 1);
      ADD_FAILURE() << "a payment above the shown balance was taken";
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), std::string(store_texts::kPaymentAboveBalance) + c.named + " " +
                                  store_texts::kCurrencySign);
    }
    EXPECT_EQ(balance(id), c.balance);
    EXPECT_EQ(count("debt_payments"), payments);
    db().payDebt(id, c.paid, 1);
    EXPECT_EQ(balance(id), 0);
    EXPECT_EQ(db()._scalar("SELECT amount FROM debt_payments ORDER BY id DESC LIMIT 1").toDouble(),
              c.paid);
  }
  // Half a dinar left shows as 1 and stays owed.
  const qint64 half = customer("Walk-in", 12500.5);
  db().payDebt(half, 12500, 1);
  EXPECT_EQ(balance(half), 0.5);
}

TEST_F(MoneyTest, FailedPaymentsLeaveNothing) {
  const qint64 id = customer("Ali", 2000);
  const qint64 audits = count("audit_logs");
  // An unknown customer fails on the payment row.
  EXPECT_ANY_THROW(db().payDebt(id + 99, 100, 1));
  // Amounts that would raise the debt or are not numbers are refused before writing.
  for (double bad : {0.0, -500.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    try {
      db().payDebt(id, bad, 1);
      ADD_FAILURE() << bad;
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), store_texts::kAmountAboveZero);
    }
  }
  // A failing audit row takes the payment and the balance change back with it, so a retry
  // cannot pay twice.
  refuseInserts("audit_logs");
  EXPECT_ANY_THROW(db().payDebt(id, 500, 1));
  EXPECT_EQ(count("debt_payments"), 0);
  EXPECT_EQ(balance(id), 2000);
  EXPECT_EQ(count("audit_logs"), audits);
}

TEST_F(MoneyTest, ExpenseCategoriesAreMatchedByExactName) {
  db().addExpense("Transport", 250, "van", 1);
  db().addExpense("Transport", 100, "", 1);
  db().addExpense("Transport ", 50, "", 1);
  EXPECT_EQ(count("expense_categories"), 2);
  EXPECT_EQ(count("expenses"), 3);
  const auto e = db()._queryOne(
      "SELECT e.amount, e.expense_date, e.notes, e.user_id, c.name FROM expenses e "
      "JOIN expense_categories c ON c.id = e.expense_category_id ORDER BY e.id LIMIT 1");
  EXPECT_EQ(e->value("expense_date").toString(), "2026-05-09T10:00:00.000");
  EXPECT_EQ(e->value("notes").toString(), "van");
  EXPECT_EQ(e->value("user_id").toLongLong(), 1);
  EXPECT_EQ(count("audit_logs", "action = 'expense_created' AND entity_type = 'expense' AND "
                                "entity_id = 'Transport' AND new_value = '250.0'"),
            1);
}

TEST_F(MoneyTest, FailedExpenseLeavesNoStrayCategory) {
  refuseInserts("expenses");
  EXPECT_ANY_THROW(db().addExpense("Rent", 100, "", 1));
  EXPECT_EQ(count("expense_categories"), 0);
}

TEST_F(MoneyTest, ManualCashEntriesAreCheckedAndStoredUnderTheActingUser) {
  const qint64 user = insertUser("till", "pw", "cashier");
  struct Bad {
    const char* type;
    double amount;
    const char* sentence;
  } bad[] = {
      {"income", 0, store_texts::kAmountAboveZero},
      {"expense", -1, store_texts::kAmountAboveZero},
      {"income", std::nan(""), store_texts::kAmountAboveZero},
      {"deposit", 100, store_texts::kBadEntryType},
      {"Income", 100, store_texts::kBadEntryType},
      {"", 0, store_texts::kAmountAboveZero},  // the amount is checked first
  };
  for (const auto& b : bad) {
    try {
      db().addManualCashEntry(b.type, b.amount, "", user);
      ADD_FAILURE() << b.type << " " << b.amount;
    } catch (const StoreArgumentError& e) {
      EXPECT_EQ(e.sentence(), b.sentence) << b.type << " " << b.amount;
    }
  }
  EXPECT_EQ(count("daily_manual_entries"), 0);

  db().addManualCashEntry("income", 1000, "  float  ", user);
  db().addManualCashEntry("expense", 200, "", user);
  const auto rows = db()._query(
      "SELECT entry_type, amount, entry_date, notes, user_id FROM daily_manual_entries ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("notes").toString(), "float");
  EXPECT_EQ(rows[0].value("user_id").toLongLong(), user);
  EXPECT_EQ(rows[0].value("entry_date").toString(), "2026-05-09T10:00:00.000");
  EXPECT_EQ(count("audit_logs", "action = 'manual_income_created' AND entity_id = 'income' AND "
                                "new_value = '1000.0' AND user_id = " + std::to_string(user)),
            1);
  EXPECT_EQ(count("audit_logs", "action = 'manual_expense_created' AND entity_type = "
                                "'daily_manual_entry' AND new_value = '200.0'"),
            1);
}

TEST_F(MoneyTest, CashEntriesOfOneSaveAreStoredTogetherOrNotAtAll) {
  // The expense insert fails after the income insert has run.
  db()._execute(
      "CREATE TRIGGER fail_expense BEFORE INSERT ON daily_manual_entries "
      "WHEN NEW.entry_type = 'expense' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  EXPECT_ANY_THROW(db().addManualCashEntries(500, 200, "till", 1));
  EXPECT_EQ(count("daily_manual_entries"), 0);
  EXPECT_EQ(count("audit_logs", "action LIKE 'manual_%'"), 0);

  // The retry after the fault stores one pair, income first.
  db()._execute("DROP TRIGGER fail_expense");
  db().addManualCashEntries(500, 200, "till", 1);
  const auto rows =
      db()._query("SELECT entry_type, amount FROM daily_manual_entries ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("entry_type").toString(), "income");
  EXPECT_EQ(rows[0].value("amount").toDouble(), 500);
  EXPECT_EQ(rows[1].value("entry_type").toString(), "expense");
  EXPECT_EQ(rows[1].value("amount").toDouble(), 200);

  // One amount alone is one entry; neither is a refusal.
  db().addManualCashEntries(0, 75, "", 1);
  EXPECT_EQ(count("daily_manual_entries"), 3);
  EXPECT_THROW(db().addManualCashEntries(0, 0, "", 1), StoreArgumentError);
  EXPECT_THROW(db().addManualCashEntries(500, 1e13, "", 1), StoreArgumentError);
  EXPECT_EQ(count("daily_manual_entries"), 3);
}

TEST_F(MoneyTest, AmountsThatCannotBeNegativeOrEmptyAreRefused) {
  const qint64 id = customer("Huda", 1000);
  const double inf = std::numeric_limits<double>::infinity();
  for (double amount : {0.0, -5000.0, std::nan(""), inf, 1e20}) {
    SCOPED_TRACE(amount);
    EXPECT_THROW(db().addExpense("عمال", amount, "", 1), StoreArgumentError);
    EXPECT_THROW(db().payDebt(id, amount, 1), StoreArgumentError);
    EXPECT_THROW(db().addManualCashEntry("income", amount, "", 1), StoreArgumentError);
  }
  EXPECT_EQ(count("expenses"), 0);
  EXPECT_EQ(count("debt_payments"), 0);
  EXPECT_EQ(count("daily_manual_entries"), 0);
  EXPECT_EQ(balance(id), 1000);

  // A customer has a name, and a debt limit of 0 (no limit) or more.
  const qint64 customers = count("customers");
  EXPECT_THROW(db().addCustomer("   ", "0770", "", 0, 1), StoreArgumentError);
  EXPECT_THROW(db().addCustomer("Ali", "0770", "", -1, 1), StoreArgumentError);
  EXPECT_THROW(db().addCustomer("Ali", "0770", "", 1e20, 1), StoreArgumentError);
  EXPECT_EQ(count("customers"), customers);
}

TEST_F(MoneyTest, ADebtPaymentMarksTheCustomerPending) {
  const qint64 id = customer("Huda", 1000);
  db()._execute("UPDATE customers SET sync_status = 'synced' WHERE id = ?", {id});
  db().payDebt(id, 400, 1);
  EXPECT_EQ(db()._scalar("SELECT sync_status FROM customers WHERE id = ?", {id}).toString(),
            "pending");
  EXPECT_EQ(balance(id), 600);
}

}  // namespace
