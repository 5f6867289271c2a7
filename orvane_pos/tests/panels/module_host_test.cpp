// The module host: every key's panel and title, an unknown key empty, and the frame pieces.
#include <QLabel>

#include "panels_fixture.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/sales_panel.h"

namespace {

struct KeyCase {
  const char* key;
  QString title;
  const char* panelClass;  // empty: the frame only, until the module's panel is built
};

}  // namespace

TEST_F(PanelsTest, EveryModuleKeyShowsItsPanelAndAnUnknownKeyAnEmptyBox) {
  makeController();
  PosScreen& s = showScreen();
  const KeyCase cases[] = {
      {"customers", panel_texts::customersTitle, ""},
      {"sales", panel_texts::salesTitle, "SalesPanel"},
      {"purchases", panel_texts::purchasesTitle, ""},
      {"products", panel_texts::productsTitle, ""},
      {"expenses", panel_texts::expensesTitle, ""},
      {"inventory", panel_texts::inventoryTitle, ""},
      {"reports", panel_texts::reportsTitle, ""},
      {"settings", panel_texts::settingsTitle, "SettingsPanel"},
  };
  ASSERT_EQ(modulePanelTable().size(), std::size(cases));
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    controller().selectModule(QString::fromLatin1(c.key));
    settle();
    auto* host = qobject_cast<ModulePanel*>(s.productArea());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->moduleKey(), QString::fromLatin1(c.key));
    auto* shell = qobject_cast<PanelShell*>(host->panel());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->title(), c.title);
    const QString cls = QString::fromLatin1(shell->metaObject()->className());
    if (*c.panelClass != '\0') {
      EXPECT_EQ(cls, QString::fromLatin1(c.panelClass));
    } else {
      EXPECT_EQ(cls, QStringLiteral("PanelShell"));
      EXPECT_EQ(shell->body(), nullptr);
    }
    EXPECT_TRUE(shell->isVisible());
  }

  // Keys are exact texts; anything else, "home" handed to the host included, is an empty box.
  for (const QString& key : {QStringLiteral("Sales"), QStringLiteral("sales "),
                            QStringLiteral("no-such-module"), QString()}) {
    controller().selectModule(key);
    settle();
    auto* host = qobject_cast<ModulePanel*>(s.productArea());
    ASSERT_NE(host, nullptr) << key.toStdString();
    EXPECT_EQ(host->panel(), nullptr);
    EXPECT_EQ(host->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty());
  }
  ModulePanel home(controller(), QStringLiteral("home"));
  EXPECT_EQ(home.panel(), nullptr);
  EXPECT_TRUE(reportedErrors_.isEmpty());
}
