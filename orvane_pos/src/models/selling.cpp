/*
 * Builds and copies cart lines, giving each a fresh UUID, and totals lines and held invoices. A
 * held invoice's total is the sum of its line totals, and each line total is floored at zero
 * before summing.
 */
#include "models/selling.h"

#include "models/row_reader.h"

CartLine CartLine::create(Product product, double quantity, double unitPrice, double discount,
                          std::optional<QString> discountReason) {
  CartLine line;
  line.id = models::newUuid();
  line.product = std::move(product);
  line.quantity = quantity;
  line.unitPrice = unitPrice;
  line.discount = discount;
  line.discountReason = std::move(discountReason);
  return line;
}

CartLine CartLine::copy() const {
  CartLine line = *this;
  line.id = models::newUuid();
  return line;
}

double CartLine::total() const {
  // For example, 2.5 kg at 1000 with a discount of 3000 gives -500, which is returned as 0.
  const double t = quantity * unitPrice - discount;
  // A discount larger than the line never makes the line pay the customer.
  return t > 0 ? t : 0;
}

QString HeldInvoice::labelFor(int number) {
  return QStringLiteral("معلقة ") + QString::number(number);
}

double HeldInvoice::total() const {
  double sum = 0;
  for (const auto& line : lines) sum += line.total();
  return sum;
}
