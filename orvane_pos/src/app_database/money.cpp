// Customers and their debts, debt payments, expenses and manual cash entries.
#include <algorithm>
#include <cmath>
#include <string>
#include <nlohmann/json.hpp>

#include "app_database/app_database.h"
#include "app_database/store_texts.h"
#include "app_database/store_users_texts.h"
#include "app_database/store_write.h"
#include "models/value_limits.h"

namespace {

// Amounts in audit rows are decimal texts with at least one fractional digit (250 -> "250.0"),
// the form the rest of the audit trail uses.
QString amountText(double amount) {
  return QString::fromStdString(nlohmann::json(amount).dump());
}

// An amount of money taken in or paid out: above 0 and within what the shop can ever handle.
void requirePositiveAmount(double amount) {
  if (!(amount > 0) || !std::isfinite(amount)) {
    throw StoreArgumentError(store_texts::kAmountAboveZero);
  }
  if (!value_limits::withinMoney(amount)) {
    throw StoreArgumentError(store_texts::kCheckEnteredNumbers);
  }
}

// A balance as the payment refusal names it: grouped by thousands, with its fraction when it has
// one (12,501 or 0.4), so that the figure can be typed back as it reads.
std::string balanceText(double balance) {
  QString text = QString::number(balance, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  const qsizetype point = text.contains(QLatin1Char('.')) ? text.indexOf(QLatin1Char('.'))
                                                          : text.size();
  const qsizetype firstDigit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  for (qsizetype at = point - 3; at > firstDigit; at -= 3) text.insert(at, QLatin1Char(','));
  return text.toStdString();
}

// Money is kept to the fils: two amounts that agree to two decimals are the same amount.
qint64 inFils(double amount) { return std::llround(amount * 100); }

// The most a customer may pay against a balance: the balance as every screen shows it, rounded
// to the whole dinar with halves away from zero (12,500.5 shows and is paid as 12,501), or the
// exact balance where that is more (0.4 shows as 0 yet can still be cleared). Either brings the
// balance to 0.
double payableBalance(double balance) {
  if (!(balance > 0)) return 0;
  return std::max(balance, std::round(balance));
}

// What a customer owes after paying the amount: never below 0, and 0 where what is left shows
// as 0 on the card (below half a dinar), since a card that reads 0 must mean paid up. Paying
// the balance as shown (12,500 of 12,500.4) thus clears the debt as paying 12,500 of 12,499.6
// does. The payment row keeps the amount paid, so the money taken in is what changed hands.
double balanceAfterPayment(double balance, double amount) {
  const double left = balance - amount;
  return std::round(left) > 0 ? left : 0;
}

}  // namespace

QList<Customer> AppDatabase::customers() {
  QList<Customer> out;
  for (const auto& row : _query(
           "SELECT * FROM customers ORDER BY current_balance DESC, name ASC LIMIT 200")) {
    out.push_back(Customer::fromMap(row));
  }
  return out;
}

qint64 AppDatabase::addCustomer(const QString& name, const QString& phone,
                                const QString& address, double debtLimit, qint64 actingUser) {
  // A customer without a name can be neither found nor told apart in any list.
  if (name.trimmed().isEmpty()) throw StoreArgumentError(store_texts::kEnterCustomerName);
  if (!(value_limits::withinMoney(debtLimit) && debtLimit >= 0)) {
    throw StoreArgumentError(store_texts::kCheckEnteredNumbers);
  }
  store_write::WriteTransaction tx(db());
  const QString now = _now();
  _execute(
      "INSERT INTO customers (uuid, name, phone, address, debt_limit, current_balance, "
      "last_purchase_at, created_at, updated_at, sync_status) "
      "VALUES (?, ?, ?, ?, ?, 0, NULL, ?, ?, 'pending')",
      {_uuid(), name, phone, address, debtLimit, now, now});
  const qint64 id = _lastInsertId();
  _insertAudit(actingUser, "customer_created", "customer", QString::number(id), QString(),
               name);
  tx.commit();
  return id;
}

void AppDatabase::payDebt(qint64 customerId, double amount, qint64 actingUser) {
  // A zero, negative or non-finite payment would raise the debt or store nonsense.
  requirePositiveAmount(amount);
  store_write::WriteTransaction tx(db());
  // More than the customer owes would be taken in and owed back nowhere: the shop is told the
  // balance instead. The balance is owed as it is shown, to the whole dinar, so the figure on
  // the customer's card is always accepted. (An unknown customer fails at the payment row
  // below.)
  const QVariant owed =
      _scalar("SELECT current_balance FROM customers WHERE id = ?", {customerId});
  double left = 0;
  if (owed.isValid()) {
    const double payable = payableBalance(owed.toDouble());
    if (inFils(amount) > inFils(payable)) {
      throw StoreArgumentError(std::string(store_texts::kPaymentAboveBalance) +
                               balanceText(payable) + " " + store_texts::kCurrencySign);
    }
    left = balanceAfterPayment(owed.toDouble(), amount);
  }
  const QString now = _now();
  _execute(
      "INSERT INTO debt_payments (uuid, customer_id, amount, payment_method, notes, user_id, "
      "created_at, sync_status) VALUES (?, ?, ?, 'cash', '', ?, ?, 'pending')",
      {_uuid(), customerId, amount, actingUser, now});
  _execute(
      "UPDATE customers SET current_balance = ?, updated_at = ?, sync_status = 'pending' "
      "WHERE id = ?",
      {left, now, customerId});
  _insertAudit(actingUser, "debt_payment", "customer", QString::number(customerId),
               QString(), amountText(amount));
  tx.commit();
}

void AppDatabase::addExpense(const QString& categoryName, double amount, const QString& notes,
                             qint64 actingUser) {
  requirePositiveAmount(amount);
  store_write::WriteTransaction tx(db());
  const QString now = _now();
  QVariant categoryId =
      _scalar("SELECT id FROM expense_categories WHERE name = ?", {categoryName});
  if (!categoryId.isValid()) {
    _execute(
        "INSERT INTO expense_categories (uuid, name, created_at, updated_at, sync_status) "
        "VALUES (?, ?, ?, ?, 'pending')",
        {_uuid(), categoryName, now, now});
    categoryId = _lastInsertId();
  }
  _execute(
      "INSERT INTO expenses (uuid, expense_category_id, amount, expense_date, notes, user_id, "
      "created_at, updated_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
      {_uuid(), categoryId, amount, now, notes, actingUser, now, now});
  _insertAudit(actingUser, "expense_created", "expense", categoryName, QString(),
               amountText(amount));
  tx.commit();
}

void AppDatabase::addManualCashEntry(const QString& entryType, double amount,
                                     const QString& notes, qint64 actingUser) {
  requirePositiveAmount(amount);
  if (entryType != QLatin1String("income") && entryType != QLatin1String("expense")) {
    throw StoreArgumentError(store_texts::kBadEntryType);
  }
  store_write::WriteTransaction tx(db());
  const QString now = _now();
  _execute(
      "INSERT INTO daily_manual_entries (uuid, entry_type, amount, entry_date, notes, user_id, "
      "created_at, updated_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
      {_uuid(), entryType, amount, now, notes.trimmed(), actingUser, now, now});
  _insertAudit(actingUser,
               entryType == QLatin1String("income") ? "manual_income_created"
                                                    : "manual_expense_created",
               "daily_manual_entry", entryType, QString(), amountText(amount));
  tx.commit();
}

void AppDatabase::addManualCashEntries(double income, double expense, const QString& notes,
                                       qint64 actingUser) {
  const bool hasIncome = income > 0;
  const bool hasExpense = expense > 0;
  if (!hasIncome && !hasExpense) throw StoreArgumentError(store_texts::kAmountAboveZero);
  if (hasIncome) requirePositiveAmount(income);
  if (hasExpense) requirePositiveAmount(expense);
  // Both entries or neither: a failure of the second must not leave the first behind, or a
  // retry of the dialog would store the income twice.
  store_write::WriteTransaction tx(db());
  if (hasIncome) addManualCashEntry(QStringLiteral("income"), income, notes, actingUser);
  if (hasExpense) addManualCashEntry(QStringLiteral("expense"), expense, notes, actingUser);
  tx.commit();
}
