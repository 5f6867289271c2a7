#pragma once
// Selling values kept in memory by the controller: CartLine and HeldInvoice.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/catalog.h"

// One line of the sale being built. Lines are never merged; each has its own id.
struct CartLine {
  QString id;            // version-4 UUID; a copied line gets a new one
  Product product;       // as loaded when the line was added
  double quantity = 0;   // kilograms for weight and kilo, a count for the other types
  double unitPrice = 0;  // changed by a line price edit
  double discount = 0;
  std::optional<QString> discountReason;     // description of the applied rule
  std::optional<QString> manualPriceReason;  // reason of a line price edit

  // A new line with a fresh id and no manual-price reason.
  static CartLine create(Product product, double quantity, double unitPrice, double discount = 0,
                         std::optional<QString> discountReason = std::nullopt);
  // The same line under a fresh id (held invoices keep copies, restoring makes new ones).
  CartLine copy() const;
  // quantity x unitPrice - discount, never below 0.
  double total() const;

  bool operator==(const CartLine&) const = default;
};

// A parked cart (memory only).
struct HeldInvoice {
  QString id;             // version-4 UUID
  QString label;          // labelFor(running number)
  QDateTime heldAt;       // local time
  QList<CartLine> lines;  // copies

  // The label of held invoice number n.
  static QString labelFor(int number);
  // Sum of the lines' totals.
  double total() const;

  bool operator==(const HeldInvoice&) const = default;
};
