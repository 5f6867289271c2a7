#pragma once
// The selling dialogs registered, on a real controller and store in a temporary folder. The
// dialogs open over a plain page of their own, so a test may build a second controller (other
// rights, other flags) without a screen that holds the first.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "screens/pos_screen/selling_dialogs.h"
#include "screens_fixture.h"

class DialogsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    registerSellingDialogs();
    page_ = std::make_unique<QWidget>();
    page_->resize(1024, 700);
    page_->show();
  }
  void TearDown() override {
    page_.reset();
    settle();
    ScreensTest::TearDown();
  }

  QWidget* page() const { return page_.get(); }

  // A dialog that closes is deleted soon after: only a guarded pointer may ask about it.
  template <typename Dialog>
  static bool isOpen(const QPointer<Dialog>& dialog) {
    return dialog && dialog->isVisible();
  }

  // The open dialog of that type over the page (or over the window, when one is shown).
  template <typename Dialog>
  Dialog* shown() const {
    for (QWidget* root :
         {static_cast<QWidget*>(page_.get()), static_cast<QWidget*>(window_.get())}) {
      if (root == nullptr) continue;
      for (Dialog* d : root->findChildren<Dialog*>()) {
        if (d->isVisible()) return d;
      }
    }
    return nullptr;
  }

  double number(const std::string& sql) { return db()._scalar(sql).toDouble(); }
  double storedPrice(qint64 productId) {
    return number("SELECT price_per_kg FROM products WHERE id = " + std::to_string(productId));
  }
  qint64 priceRows(qint64 productId) {
    return count("product_prices", "product_id = " + std::to_string(productId));
  }

  std::unique_ptr<QWidget> page_;
};
