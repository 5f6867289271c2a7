// The cart: adding by tile and barcode, discounts, prices, held invoices, the session and
// completing the sale.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"

namespace {

namespace texts = controller_texts;

class Cart : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    markSetupCompleted();
    tomato = insertProduct("Tomato", SaleType::weight, 1000, 600, 50);
    apple = insertProduct("Apple", SaleType::box, 1500, 900, 100, 10);
    melon = insertProduct("Melon", SaleType::piece, 2500, 1500, 20);
    AppController& c = makeController();
    c.initialize();
    ASSERT_TRUE(c.login("admin", kAdminPin));
  }

  // The five-digit scale code that the store reads back as this product.
  static QString scaleCode(const Product& p) {
    return QStringLiteral("%1").arg(p.id, 5, 10, QLatin1Char('0'));
  }
  static QString productBarcode(const Product& p) {
    return QStringLiteral("77%1").arg(p.id, 6, 10, QLatin1Char('0'));
  }
  void manualWeight(double kg) {
    controller().setManualWeight(kg);
    ASSERT_TRUE(waitFor([&] {
      const ScaleReading& r = controller().scaleReading();
      return r.manual && r.weight == kg && r.stable;
    }));
  }

  Product tomato, apple, melon;
};

TEST_F(Cart, WeighedItemBarcodeAddsItsWeightAndPriceWithoutTheScale) {
  AppController& c = controller();
  ASSERT_FALSE(c.scaleReading().connected);
  // Prefix 27 (the configured scale code), item, 1.250 kg, amount 1500.
  ASSERT_TRUE(c.addBarcode("27" + scaleCode(tomato) + "01250" + "01500"));
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_EQ(c.cart()[0].product.id, tomato.id);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 1.25);
  EXPECT_DOUBLE_EQ(c.cart()[0].unitPrice, 1200);
  // Without an amount the product's own price per kg applies.
  ASSERT_TRUE(c.addBarcode("20" + scaleCode(tomato) + "00500"));
  ASSERT_EQ(c.cart().size(), 2);
  EXPECT_DOUBLE_EQ(c.cart()[1].quantity, 0.5);
  EXPECT_DOUBLE_EQ(c.cart()[1].unitPrice, 1000);

  c.addBarcode("27" + QString("99999") + "01000");
  EXPECT_EQ(c.statusMessage(), texts::kNoProductForScaleCode + "99999");
  EXPECT_EQ(c.cart().size(), 2);
}

// Of the ten last digits of a thirteen-digit label only its check digit reads: the nine others
// are misreads, refused with a message and nothing added. What an Arabic keyboard layout types
// for digits reads as the same code, weighed-item label or plain barcode.
TEST_F(Cart, WeighedItemLabelsAreCheckedAndArabicDigitsRead) {
  AppController& c = controller();
  const QString twelve = "20" + scaleCode(tomato) + "01250";
  QString accepted;
  for (char d = '0'; d <= '9'; ++d) {
    const QString code = twelve + QLatin1Char(d);
    const qsizetype before = c.cart().size();
    const ActionResult r = c.addBarcode(code);
    if (c.cart().size() > before) {
      EXPECT_TRUE(r.ok);
      EXPECT_TRUE(accepted.isEmpty()) << "two check digits accepted";
      accepted = code;
      continue;
    }
    EXPECT_FALSE(r.ok) << code.toStdString();
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(c.statusMessage(), texts::kBarcodeCheckDigitWrong);
  }
  ASSERT_FALSE(accepted.isEmpty());
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 1.25);

  auto arabicIndic = [](QString text) {
    for (QChar& ch : text) {
      if (ch.isDigit()) ch = QChar(0x0660 + (ch.unicode() - u'0'));
    }
    return text;
  };
  ASSERT_TRUE(c.addBarcode(arabicIndic(accepted)));
  ASSERT_TRUE(c.addBarcode(arabicIndic(productBarcode(melon))));
  ASSERT_EQ(c.cart().size(), 3);
  EXPECT_EQ(c.cart()[1].product.id, tomato.id);
  EXPECT_DOUBLE_EQ(c.cart()[1].quantity, 1.25);
  EXPECT_EQ(c.cart()[2].product.id, melon.id);
}

TEST_F(Cart, PlainBarcodesAddOnePerScanWhateverTheSaleType) {
  AppController& c = controller();
  for (const Product& p : {tomato, apple, melon, tomato}) {
    ASSERT_TRUE(c.addBarcode(productBarcode(p)));
  }
  ASSERT_EQ(c.cart().size(), 4);
  for (const CartLine& l : c.cart()) EXPECT_DOUBLE_EQ(l.quantity, 1);
  EXPECT_NE(c.cart()[0].id, c.cart()[3].id);
  EXPECT_TRUE(c.statusMessage().isEmpty());

  c.addBarcode("no such code");
  EXPECT_EQ(c.statusMessage(), texts::kUnknownBarcode);
  EXPECT_EQ(c.cart().size(), 4);
}

TEST_F(Cart, WeighedTileNeedsAUsableReading) {
  AppController& c = controller();
  processEvents(50);
  ASSERT_FALSE(c.scaleReading().connected);
  ASSERT_FALSE(c.scaleReading().linkUp);
  EXPECT_FALSE(c.addProduct(tomato));
  EXPECT_EQ(c.statusMessage(), texts::kScaleDisconnected);

  // A typed weight of nothing is refused where it is typed, with its own sentence: taken, it
  // would stand on the card as a reading that no tap could ever sell.
  QStringList said;
  QObject::connect(&c, &AppController::counterRefused, &c,
          [&said](const QString& sentence) { said.append(sentence); });
  for (const double kg : {-1.0, 0.0, -0.0}) {
    SCOPED_TRACE(kg);
    said.clear();
    const ActionResult r = c.setManualWeight(kg);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.sentence(), texts::kManualWeightAboveZero);
    EXPECT_EQ(said, QStringList{texts::kManualWeightAboveZero});
    processEvents(20);
    EXPECT_FALSE(c.scaleReading().manual);
  }
  EXPECT_FALSE(c.addProduct(tomato));
  EXPECT_EQ(c.statusMessage(), texts::kScaleDisconnected);
  EXPECT_TRUE(c.cart().isEmpty());

  manualWeight(2.4);
  ASSERT_TRUE(c.addProduct(tomato));
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 2.4);
  EXPECT_DOUBLE_EQ(c.cart()[0].unitPrice, 1000);

  // Pieces ignore the scale; a forced zero quantity is refused.
  ASSERT_TRUE(c.addProduct(melon));
  EXPECT_DOUBLE_EQ(c.cart()[1].quantity, 1);
  EXPECT_FALSE(c.addProduct(melon, 0.0));
  EXPECT_EQ(c.statusMessage(), texts::kZeroQuantity);
  EXPECT_EQ(c.cart().size(), 2);
}

TEST_F(Cart, AutomaticDiscountsTakeTheLargestRuleReached) {
  setFlag("discounts", true);
  insertDiscount(tomato.id, 10, "fixed_price", 800);
  insertDiscount(tomato.id, 5, "amount", 250);
  insertDiscount(melon.id, 2, "percentage", 10);
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.login("admin", kAdminPin));

  struct Case {
    Product product;
    double quantity;
    double unitPrice, discount;
    std::optional<QString> reason;
  };
  const Case cases[] = {
      {tomato, 7, 1000, 250, texts::kAutoDiscount},
      {tomato, 3, 1000, 0, std::nullopt},
      {tomato, 12, 800, 0, texts::kFixedPricePrefix + "10" + texts::kKgSuffix},
      {melon, 2, 2500, 500, texts::kPercentPrefix + "10%"},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.addProduct(k.product, k.quantity));
    const CartLine& l = c.cart().last();
    EXPECT_DOUBLE_EQ(l.unitPrice, k.unitPrice) << k.quantity;
    EXPECT_DOUBLE_EQ(l.discount, k.discount) << k.quantity;
    EXPECT_EQ(l.discountReason, k.reason) << k.quantity;
  }
  // A fixed-price rule wins over a price given for the line.
  ASSERT_TRUE(c.addProduct(tomato, 10.0, 950.0));
  EXPECT_DOUBLE_EQ(c.cart().last().unitPrice, 800);

  // With the flag off no rule applies.
  setFlag("discounts", false);
  AppController& off = makeController();
  off.initialize();
  ASSERT_TRUE(off.login("admin", kAdminPin));
  ASSERT_TRUE(off.addProduct(tomato, 7.0));
  EXPECT_DOUBLE_EQ(off.cart()[0].discount, 0);
}

TEST_F(Cart, TotalsClampEachLineButNotTheSum) {
  setFlag("discounts", true);
  insertDiscount(melon.id, 1, "amount", 4000);
  AppController& c = makeController();
  c.initialize();
  ASSERT_TRUE(c.login("admin", kAdminPin));
  ASSERT_TRUE(c.addProduct(melon));  // 2500 with a discount of 4000
  ASSERT_TRUE(c.addProduct(tomato, 2.0));
  EXPECT_DOUBLE_EQ(c.subtotal(), 4500);
  EXPECT_DOUBLE_EQ(c.discountTotal(), 4000);
  EXPECT_DOUBLE_EQ(c.total(), 2000);
  EXPECT_LT(c.subtotal() - c.discountTotal(), c.total());
}

TEST_F(Cart, HeldInvoicesKeepTheirNumbersAndSurviveLogout) {
  AppController& c = controller();
  c.suspendInvoice();
  EXPECT_EQ(c.statusMessage(), texts::kNothingToHold);
  EXPECT_TRUE(c.heldInvoices().isEmpty());

  ASSERT_TRUE(c.addProduct(melon));
  c.suspendInvoice();
  ASSERT_TRUE(c.addProduct(tomato, 1.5));
  ASSERT_TRUE(c.addProduct(melon));
  c.suspendInvoice();
  EXPECT_EQ(c.statusMessage(), texts::kInvoiceHeld);
  ASSERT_EQ(c.heldInvoices().size(), 2);
  EXPECT_EQ(c.heldInvoices()[0].label, texts::kHeldLabelPrefix + "2");
  EXPECT_EQ(c.heldInvoices()[1].label, texts::kHeldLabelPrefix + "1");
  EXPECT_EQ(c.heldInvoices()[0].lines.size(), 2);
  EXPECT_TRUE(c.cart().isEmpty());

  // Restoring number 1 while the cart has lines holds the cart first, as number 3.
  ASSERT_TRUE(c.addProduct(tomato, 0.75));
  const HeldInvoice first = c.heldInvoices()[1];
  c.restoreHeldInvoice(first);
  EXPECT_EQ(c.statusMessage(), texts::kHeldRestored);
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_EQ(c.cart()[0].product.id, melon.id);
  EXPECT_NE(c.cart()[0].id, first.lines[0].id);
  ASSERT_EQ(c.heldInvoices().size(), 2);
  EXPECT_EQ(c.heldInvoices()[0].label, texts::kHeldLabelPrefix + "3");
  EXPECT_DOUBLE_EQ(c.heldInvoices()[0].lines[0].quantity, 0.75);

  // Restoring it again changes nothing and says nothing.
  c.cancelInvoice();
  ASSERT_TRUE(c.cart().isEmpty());
  c.restoreHeldInvoice(first);
  EXPECT_TRUE(c.cart().isEmpty());
  EXPECT_EQ(c.statusMessage(), texts::kInvoiceCancelled);

  ASSERT_TRUE(c.addProduct(melon));
  c.logout();
  EXPECT_TRUE(c.cart().isEmpty());
  EXPECT_EQ(c.heldInvoices().size(), 2);
  EXPECT_EQ(c.activeModule(), "home");
  EXPECT_EQ(c.nextHeldInvoiceNumber(), 4);

  // Deleting one needs a signed-in user who holds delete_invoice.
  c.removeHeldInvoice(c.heldInvoices()[0]);
  EXPECT_EQ(c.heldInvoices().size(), 2);
  ASSERT_TRUE(c.login("admin", kAdminPin));
  c.removeHeldInvoice(c.heldInvoices()[0]);
  EXPECT_EQ(c.heldInvoices().size(), 1);
  EXPECT_EQ(c.statusMessage(), texts::kHeldRemoved);
}

// A product deleted while its invoice is held is not sold through it: the restored cart leaves
// its lines out and says which product went, as the live cart loses its lines when it is
// deleted. An invoice with nothing else in it is dropped and the cart is kept.
TEST_F(Cart, AHeldInvoiceComesBackWithoutTheProductsDeletedMeanwhile) {
  AppController& c = controller();
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.addProduct(tomato, 1.5));
  ASSERT_TRUE(c.addProduct(melon));
  c.suspendInvoice();
  ASSERT_TRUE(c.addProduct(apple));
  c.suspendInvoice();
  ASSERT_EQ(c.heldInvoices().size(), 2);
  ASSERT_TRUE(c.deleteCatalogProduct(melon));
  ASSERT_TRUE(c.deleteCatalogProduct(apple));
  // The counter is told, not only the status line that no screen shows.
  QStringList said;
  QObject::connect(&c, &AppController::counterRefused, &c,
                   [&said](const QString& sentence) { said.append(sentence); });

  // Apple alone was in the newest: nothing comes back, the cart being rung up stays.
  ASSERT_TRUE(c.addProduct(tomato, 0.5));
  c.restoreHeldInvoice(c.heldInvoices()[0]);
  EXPECT_EQ(c.statusMessage(), texts::kHeldDroppedPrefix + "Apple");
  EXPECT_EQ(said, QStringList{texts::kHeldDroppedPrefix + "Apple"});
  ASSERT_EQ(c.heldInvoices().size(), 1);
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 0.5);

  // Two lines of Melon, named once; the tomato comes back and the cart before it is held.
  c.restoreHeldInvoice(c.heldInvoices()[0]);
  EXPECT_EQ(c.statusMessage(), texts::kHeldRestoredWithoutPrefix + "Melon");
  EXPECT_EQ(said.size(), 2);
  EXPECT_EQ(said.value(1), texts::kHeldRestoredWithoutPrefix + "Melon");
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_EQ(c.cart()[0].product.id, tomato.id);
  EXPECT_DOUBLE_EQ(c.cart()[0].quantity, 1.5);
  ASSERT_EQ(c.heldInvoices().size(), 1);
  EXPECT_DOUBLE_EQ(c.heldInvoices()[0].lines[0].quantity, 0.5);

  ASSERT_TRUE(c.completeSale(std::nullopt, "cash"));
  EXPECT_EQ(count("sale_items"), 1);
  EXPECT_EQ(count("sale_items", "product_id = " + std::to_string(tomato.id)), 1);
  EXPECT_DOUBLE_EQ(db()._scalar("SELECT grand_total FROM sales").toDouble(), 1500);
}

TEST_F(Cart, CompletingTheSaleStoresItOnceAndReloads) {
  AppController& c = controller();
  EXPECT_FALSE(c.completeSale(std::nullopt, "cash"));
  EXPECT_EQ(c.statusMessage(), texts::kCartEmpty);

  ASSERT_TRUE(c.addProduct(melon));
  EXPECT_FALSE(c.completeSale(std::nullopt, "debt"));
  EXPECT_EQ(c.statusMessage(), texts::kChooseCustomerForDebt);
  EXPECT_EQ(count("sales"), 0);
  EXPECT_EQ(c.cart().size(), 1);

  // 2.5 kg tomatoes at 1000 and 3 boxes of apples at 1500 with 500 off the apples.
  setFlag("discounts", true);
  insertDiscount(apple.id, 3, "amount", 500);
  AppController& d = makeController();
  d.initialize();
  ASSERT_TRUE(d.login("admin", kAdminPin));
  ASSERT_TRUE(d.addProduct(tomato, 2.5));
  ASSERT_TRUE(d.addProduct(apple, 3.0));
  EXPECT_DOUBLE_EQ(d.total(), 6500);
  ASSERT_TRUE(d.completeSale(std::nullopt, "cash"));
  EXPECT_EQ(d.statusMessage(), texts::kSaleDone);
  EXPECT_TRUE(d.cart().isEmpty());
  EXPECT_DOUBLE_EQ(d.todayReport().salesTotal, 6500);
  EXPECT_EQ(d.recentSales().size(), 1);
  EXPECT_EQ(count("sales"), 1);
  for (const Product& p : d.products()) {
    if (p.id == tomato.id) {
      EXPECT_DOUBLE_EQ(p.stockKg, 47.5);
    }
    if (p.id == apple.id) {
      EXPECT_DOUBLE_EQ(p.stockKg, 70);
    }
  }

  // On debt, to a customer.
  const qint64 customer = db().addCustomer("Umm Ali", "0770", "", 0, 1);
  ASSERT_TRUE(d.addProduct(melon));
  ASSERT_TRUE(d.completeSale(customer, "debt"));
  EXPECT_EQ(d.statusMessage(), texts::kDebtSaleDone);
  EXPECT_EQ(count("sales", "sale_type = 'credit'"), 1);
}

// A sale that reaches the store calls back into the controller, the way a nested event loop
// could: the second press records nothing, and a line added meanwhile stays in the cart.
TEST_F(Cart, OneSalePerPressAndOnlyTheSoldLinesLeaveTheCart) {
  AppController& c = controller();
  ASSERT_TRUE(c.addProduct(melon));
  ASSERT_TRUE(c.addProduct(tomato, 1.0));

  std::optional<ActionResult> inner;
  // The callback needs the fixture; bind it through SQLite's user data.
  struct Hook {
    AppController* c;
    Product extra;
    std::optional<ActionResult>* inner;
  } hook{&c, apple, &inner};
  sqlite3_create_function(
      db().db().getHandle(), "during_sale", 0, SQLITE_UTF8, &hook,
      [](sqlite3_context* ctx, int, sqlite3_value**) {
        auto* h = static_cast<Hook*>(sqlite3_user_data(ctx));
        if (!h->inner->has_value()) {
          *h->inner = h->c->completeSale(std::nullopt, "cash");
          h->c->addProduct(h->extra, 2.0);
        }
        sqlite3_result_null(ctx);
      },
      nullptr, nullptr);
  db()._execute("CREATE TEMP TRIGGER reenter AFTER INSERT ON sales BEGIN SELECT during_sale(); END");

  ASSERT_TRUE(c.completeSale(std::nullopt, "cash"));
  ASSERT_TRUE(inner.has_value());
  EXPECT_FALSE(inner->ok);
  EXPECT_EQ(count("sales"), 1);
  EXPECT_EQ(count("sale_items"), 2);
  ASSERT_EQ(c.cart().size(), 1);
  EXPECT_EQ(c.cart()[0].product.id, apple.id);
  EXPECT_FALSE(c.completingSale());
}

TEST_F(Cart, AFailedSaleKeepsTheCart) {
  AppController& c = controller();
  c.setErrorHook([](const QString&) {});
  ASSERT_TRUE(c.addProduct(melon));
  db()._execute(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON payments BEGIN SELECT RAISE(ABORT, 'disk'); "
      "END");
  const ActionResult r = c.completeSale(std::nullopt, "cash");
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(c.cart().size(), 1);
  EXPECT_EQ(count("sales"), 0);
  EXPECT_FALSE(c.completingSale());
}

// Today's figures are read again when first asked for after a sale; a store failure at that
// moment reaches the error hook, leaves the figures of before, and never throws into a view.
TEST_F(Cart, FiguresReadAfterASaleSurviveAFailingStore) {
  AppController& c = controller();
  ASSERT_TRUE(c.addProduct(tomato, 2.0));
  ASSERT_TRUE(c.completeSale(std::nullopt, "cash"));
  const DashboardReport afterFirst = c.todayReport();
  EXPECT_DOUBLE_EQ(afterFirst.salesTotal, 2000);

  QStringList errors;
  c.setErrorHook([&](const QString& message) { errors << message; });
  ASSERT_TRUE(c.addProduct(tomato, 1.0));
  ASSERT_TRUE(c.completeSale(std::nullopt, "cash"));
  EXPECT_TRUE(errors.isEmpty());
  db()._execute("ALTER TABLE stock_waste RENAME TO stock_waste_gone");
  EXPECT_EQ(c.todayReport(), afterFirst);
  EXPECT_EQ(errors.size(), 1);
  // The failure is reported once; the next look shows the same figures without a new read.
  EXPECT_EQ(c.recentSales().size(), 1);
  EXPECT_EQ(errors.size(), 1);

  db()._execute("ALTER TABLE stock_waste_gone RENAME TO stock_waste");
  ASSERT_TRUE(c.refreshSideData(false, false));
  EXPECT_DOUBLE_EQ(c.todayReport().salesTotal, 3000);
  EXPECT_EQ(c.recentSales().size(), 2);
}

TEST_F(Cart, LinePriceChangeStoresThePriceWithTheCurrentPurchasePrice) {
  AppController& c = controller();
  ASSERT_TRUE(c.addProduct(tomato, 2.0));
  ASSERT_TRUE(c.addProduct(tomato, 1.0));
  // The purchase price changed after the lines were added.
  db()._execute("UPDATE products SET purchase_price = 750 WHERE id = ?", {tomato.id});

  EXPECT_FALSE(c.updateLinePrice(c.cart()[0], "  ", false, 1200));
  EXPECT_EQ(c.statusMessage(), texts::kEnterPriceAndReason);
  EXPECT_FALSE(c.updateLinePrice(c.cart()[0], "fresh", false, 0));
  EXPECT_EQ(c.statusMessage(), texts::kEnterPriceAndReason);

  ASSERT_TRUE(c.updateLinePrice(c.cart()[0], " fresh batch ", false, 1200));
  EXPECT_EQ(c.statusMessage(), texts::kLinePriceChanged);
  EXPECT_DOUBLE_EQ(c.cart()[0].unitPrice, 1200);
  EXPECT_EQ(c.cart()[0].manualPriceReason, QString("fresh batch"));
  EXPECT_DOUBLE_EQ(c.cart()[1].unitPrice, 1200);
  EXPECT_FALSE(c.cart()[1].manualPriceReason.has_value());
  EXPECT_DOUBLE_EQ(
      db()._scalar("SELECT purchase_price FROM products WHERE id = ?", {tomato.id}).toDouble(),
      750);
  EXPECT_DOUBLE_EQ(
      db()._scalar("SELECT price_per_kg FROM products WHERE id = ?", {tomato.id}).toDouble(),
      1200);
  EXPECT_EQ(count("product_prices", "price_type = 'manual_sale' AND old_price = 1000 AND "
                                    "new_price = 1200"),
            1);
  EXPECT_EQ(count("audit_logs", "action = 'price_changed_at_sale'"), 1);
}

TEST_F(Cart, StoreRefusalOfAPriceIsTheStatusSentence) {
  AppController& c = controller();
  EXPECT_FALSE(c.updateProductPrices(false, tomato, -5, 1000));
  EXPECT_FALSE(c.statusMessage().isEmpty());
  EXPECT_FALSE(c.statusMessage().startsWith("Invalid argument(s): "));
}

TEST_F(Cart, ManagerPasswordApprovesPriceEditsForCashiers) {
  insertUser("cash1", "1111", "cashier");
  AppController& c = controller();
  c.logout();
  ASSERT_TRUE(c.login("cash1", "1111"));
  EXPECT_FALSE(c.canEditPrices());
  // "approved" without a verified manager password is not enough.
  EXPECT_FALSE(c.updateProductPrices(true, tomato, 600, 1300));
  EXPECT_EQ(c.statusMessage(), texts::kPriceEditRefused);
  EXPECT_FALSE(c.verifyManagerPassword("1111"));
  EXPECT_TRUE(c.verifyManagerPassword(kAdminPin));
  EXPECT_TRUE(c.updateProductPrices(true, tomato, 600, 1300));
  EXPECT_EQ(c.statusMessage(), texts::kPriceSavedPrefix + "Tomato");
  // Signing out ends the approval.
  c.logout();
  ASSERT_TRUE(c.login("cash1", "1111"));
  EXPECT_FALSE(c.updateProductPrices(true, tomato, 600, 1400));
}

TEST_F(Cart, LoginAndLogout) {
  AppController& c = controller();
  c.logout();
  EXPECT_EQ(c.statusMessage(), texts::kLoggedOut);
  EXPECT_FALSE(c.loggedIn());
  EXPECT_FALSE(c.login("admin", "wrong"));
  EXPECT_EQ(c.statusMessage(), texts::kLoginFailed);
  EXPECT_FALSE(c.session().has_value());
  ASSERT_TRUE(c.login(" admin ", kAdminPin));
  EXPECT_TRUE(c.loggedIn());
  EXPECT_EQ(c.session()->id, 1);
  // Without a session nobody sells.
  c.logout();
  EXPECT_FALSE(c.addProduct(melon));
  EXPECT_EQ(c.statusMessage(), texts::kNoSellRight);
}

}  // namespace
