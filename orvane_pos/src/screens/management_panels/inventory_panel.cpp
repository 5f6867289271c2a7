/*
 * Builds the inventory panel and its incoming-stock dialog. The panel shows three metrics (how
 * many products the controller has, the name of the first low-stock row, today's waste cost) above
 * a table of the controller's low-stock rows. refresh rebuilds all of these and gates the add
 * button by the "manage_inventory" right. The dialog keeps its own product list, fills its menu in
 * the same order so a menu index is a list index, and on save passes the chosen product and three
 * typed figures to controller.addIncoming.
 */
#include "screens/management_panels/inventory_panel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"
#include "screens/number_fields.h"
#include "screens/rights_gate.h"

// ---- Incoming-stock dialog -----------------------------------------------------------------

IncomingDialog::IncomingDialog(AppController& controller, const QList<Product>& products,
                               QWidget* parent)
    : PanelDialog(panel_texts::addStock, 460, panel_texts::saveStock, parent), products_(products) {
  setObjectName(QStringLiteral("incomingDialog"));
  menu_ = new PanelMenu(this);
  menu_->setObjectName(QStringLiteral("incomingProductMenu"));
  // Menu items follow products_ in order; chooseProduct and chosenProduct rely on both sharing one
  // index.
  for (const Product& p : products_) menu_->addItem(p.name);
  addLabelled(panel_texts::colProduct, menu_);
  boxes_ = addField(panel_texts::boxes, QStringLiteral("1"), true, QStringLiteral("boxesField"));
  boxWeight_ = addField(panel_texts::boxWeightKg, QString(), true, QStringLiteral("boxWeightField"));
  price_ = addField(panel_texts::purchasePrice, QString(), true, QStringLiteral("purchasePriceField"));
  supplier_ = addField(panel_texts::supplier, panel_texts::dailySupplier, false,
                       QStringLiteral("supplierField"));
  // Fills box weight and price from the first product before any user choice. The header requires
  // a non-empty list for this.
  chooseProduct(0);
  // activated fires only on a user's choice, so chooseProduct setting the index itself does not
  // loop back here.
  connect(menu_, &QComboBox::activated, this, &IncomingDialog::chooseProduct);
  setSaveAction([this, &controller] {
    TypedNumbers in;
    const double boxes = in.read(boxes_->text(), NumberKind::quantity, panel_texts::boxes);
    const double boxWeight =
        in.read(boxWeight_->text(), NumberKind::quantity, panel_texts::boxWeightKg);
    const double price = in.read(price_->text(), NumberKind::money, panel_texts::purchasePrice);
    if (in.refusal()) return *in.refusal();
    // The controller takes box weight before boxes, unlike the order the fields are read in.
    return controller.addIncoming(chosenProduct(), supplier_->text(), boxWeight, boxes, price);
  });
}

void IncomingDialog::chooseProduct(int index) {
  // Out-of-range indexes, such as -1, are ignored and leave the current choice and fields
  // untouched.
  if (index < 0 || index >= products_.size()) return;
  chosen_ = index;
  // When the call comes from the menu, the index already matches and is not set again. Choosing a
  // product overwrites any weight or price the user typed.
  if (menu_->currentIndex() != index) menu_->setCurrentIndex(index);
  // The stored values exactly, so a save without a change keeps them as they are.
  boxWeight_->setText(numberFieldText(products_[index].boxWeightKg, NumberKind::quantity));
  price_->setText(numberFieldText(products_[index].purchasePrice, NumberKind::money));
}

QWidget* IncomingDialog::refusalField(const QString&) const {
  // refusedDeliveryFigure chooses among the three numeric fields; the supplier field is never the
  // one pointed at.
  return refusedDeliveryFigure(boxes_, boxWeight_, price_);
}

// ---- Panel ---------------------------------------------------------------------------------

InventoryPanel::InventoryPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::inventoryTitle, PanelIcon::Box, parent), controller_(controller) {
  setObjectName(QStringLiteral("inventoryPanel"));
  addStock_ = filledButton(panel_texts::addStock, PanelIcon::BoxPlus, this);
  addStock_->setObjectName(QStringLiteral("addStockButton"));
  addHeaderAction(addStock_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  metrics_ = new MetricRow(body);
  active_ = metrics_->addCard(panel_texts::activeProducts, PanelIcon::Leaf, meaning_colors::good);
  lowest_ = metrics_->addCard(panel_texts::lowestStock, PanelIcon::Box, meaning_colors::waiting);
  waste_ = metrics_->addCard(panel_texts::wasteToday, PanelIcon::Invoice, meaning_colors::bad);
  table_ = new PanelTable({panel_texts::colProduct, panel_texts::colKg, panel_texts::colBoxes,
                           panel_texts::colBoxWeight},
                          body);
  table_->setObjectName(QStringLiteral("stockTable"));
  column->addWidget(metrics_);
  // Stretch 1 gives the table all the height the metrics leave over.
  column->addWidget(table_, 1);
  setBody(body);

  connect(addStock_, &QPushButton::clicked, this, [this] { _showIncomingDialog(); });
  followController(controller_, [this] { refresh(); });
}

void InventoryPanel::refresh() {
  // One list of low-stock rows feeds both the "lowest" metric, as the first row's name or
  // panel_texts::none when empty, and the table below.
  const QList<QVariantMap>& low = controller_.lowStockRows();
  active_->setValue(QString::number(controller_.products().size()));
  lowest_->setValue(low.isEmpty() ? panel_texts::none
                                  : low.first().value(QStringLiteral("name")).toString());
  waste_->setValue(MoneyFormatter::money(controller_.todayReport().wasteCost));
  gateByRights(addStock_, controller_, {QStringLiteral("manage_inventory")});
  QList<QStringList> rows;
  rows.reserve(low.size());
  for (const QVariantMap& r : low) {
    rows.append({r.value(QStringLiteral("name")).toString(),
                 fixedDecimals(r.value(QStringLiteral("stock_kg")).toDouble(), 1),
                 fixedDecimals(r.value(QStringLiteral("stock_boxes")).toDouble(), 1),
                 fixedDecimals(r.value(QStringLiteral("box_weight_kg")).toDouble(), 1)});
  }
  table_->setRows(rows);
}

IncomingDialog* InventoryPanel::_showIncomingDialog() {
  // Refusing an empty product list keeps the dialog's non-empty precondition; like a missing
  // right, it returns nullptr and opens nothing.
  if (controller_.products().isEmpty() || !controller_.can(QStringLiteral("manage_inventory"))) {
    return nullptr;
  }
  return openPanelDialog(new IncomingDialog(controller_, controller_.products(), window()));
}
