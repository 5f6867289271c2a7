#include "screens/management_panels/settings_panel.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/scale_link_panel.h"
#include "screens/management_panels/settings_panel_program.h"
#include "screens/management_panels/settings_panel_updates.h"
#include "screens/management_panels/settings_panel_users.h"
#include "screens/management_panels/settings_panel_widgets.h"
#include "screens/management_panels/settings_texts.h"
#include "screens/shared_controls.h"
#include "screens/rights_gate.h"

namespace texts = settings_texts;

namespace {

constexpr int kLeastSectionWidth = 360;
constexpr int kMenuWidth = 300;
constexpr int kMenuGap = 16;
// Beside the icons-only menu: a 1024-wide window leaves the panel 430 points, which must hold
// the menu, this gap and a section's least width.
constexpr int kCompactMenuGap = 10;

// The menu and the section side by side, as tall as the panel whatever their width: a scroll
// area gives a row that reports a height for its width the height of its wish (a wrapped hint
// line makes the sections do), which would push the pinned buttons of a section below the panel.
class HeightFreeRow : public QHBoxLayout {
 public:
  using QHBoxLayout::QHBoxLayout;
  bool hasHeightForWidth() const override { return false; }
};

struct SectionEntry {
  QString key;
  QString title;
  QString subtitle;
  PosIcon icon;
};

const QList<SectionEntry>& sections() {
  static const QList<SectionEntry> list = {
      {QStringLiteral("scale"), texts::scaleSection, texts::scaleSectionSubtitle, PosIcon::Scale},
      {QStringLiteral("program"), texts::programSection, texts::programSectionSubtitle,
       PosIcon::Sliders},
      {QStringLiteral("users"), texts::usersSection, texts::usersSectionSubtitle, PosIcon::People},
      {QStringLiteral("updates"), texts::updatesSection, texts::updatesSectionSubtitle,
       PosIcon::Download},
  };
  return list;
}

}  // namespace

const QStringList& SettingsPanel::sectionKeys() {
  static const QStringList keys = [] {
    QStringList k;
    for (const SectionEntry& s : sections()) k.append(s.key);
    return k;
  }();
  return keys;
}

SettingsPanel::SettingsPanel(AppController& controller, QWidget* parent)
    : PanelShell(panel_texts::settingsTitle, PanelIcon::Gear, parent), controller_(controller) {
  setObjectName(QStringLiteral("settingsPanel"));
  headerSave_ = new QPushButton(texts::saveProgramSettings, this);
  headerSave_->setObjectName(QStringLiteral("headerSaveProgramButton"));
  headerSave_->setIcon(posIcon(PosIcon::Floppy, Qt::white, 18));
  headerSave_->setIconSize(QSize(18, 18));
  headerSave_->setMinimumHeight(40);
  headerSave_->setCursor(Qt::PointingHandCursor);
  addHeaderAction(headerSave_);

  auto* body = new QWidget;
  auto* row = new HeightFreeRow(body);
  menuRow_ = row;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kMenuGap);

  // 1. The section menu.
  menu_ = new QWidget(body);
  menu_->setObjectName(QStringLiteral("settingsMenu"));
  menu_->setFixedWidth(kMenuWidth);
  auto* menuColumn = new QVBoxLayout(menu_);
  menuColumn->setContentsMargins(0, 0, 0, 0);
  menuColumn->setSpacing(10);
  menuPrompt_ = new QLabel(texts::chooseSection, menu_);
  menuPrompt_->setObjectName(QStringLiteral("settingsMenuPrompt"));
  menuPrompt_->setStyleSheet(QStringLiteral(
      "#settingsMenuPrompt { background: #E8FFF2; border-radius: 14px; padding: 12px 14px;"
      " font-size: 14px; font-weight: 800; color: #1F9D5A; }"));
  menuColumn->addWidget(menuPrompt_);
  for (const SectionEntry& s : sections()) {
    auto* tile = new SettingsMenuTile(s.icon, s.title, s.subtitle, menu_);
    tile->setObjectName(QStringLiteral("settingsMenuTile"));
    tile->setProperty("sectionKey", s.key);
    const QString key = s.key;
    connect(tile, &QPushButton::clicked, this, [this, key] { selectSection(key); });
    menuColumn->addWidget(tile);
    tiles_.append(tile);
  }
  menuColumn->addStretch(1);
  row->addWidget(menu_);

  // 2. The current section. The scale section and the program section are built now: the
  // program section holds the typed fields and starts loading the printer lists at once.
  stack_ = new QStackedWidget(body);
  scaleCard_ = new _SettingsCard(PosIcon::Scale, texts::scaleSection, stack_);
  scaleCard_->setObjectName(QStringLiteral("settingsScaleSection"));
  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 6, 0);
  listColumn->setSpacing(0);
  scaleLink_ = new _BarcodeScaleSyncPanel(controller_, list);
  listColumn->addWidget(scaleLink_);
  listColumn->addSpacing(80);
  listColumn->addStretch(1);
  QScrollArea* scroll = scrollingColumn(list, nullptr);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The section scrolls on a low screen; its two buttons stay in sight under it.
  auto* scaleBody = new QWidget;
  auto* scaleColumn = new QVBoxLayout(scaleBody);
  scaleColumn->setContentsMargins(0, 0, 0, 0);
  scaleColumn->setSpacing(10);
  scaleColumn->addWidget(scroll, 1);
  scaleColumn->addWidget(scaleLink_->buttonBar());
  scaleCard_->setBody(scaleBody);
  stack_->addWidget(scaleCard_);
  program_ = new SettingsProgramSection(controller_, stack_);
  stack_->addWidget(program_);
  // A section keeps the width its fields need to be read and typed in ...
  stack_->setMinimumWidth(kLeastSectionWidth);
  row->addWidget(stack_, 1);
  // ... and on a narrow screen (1024 points) the full menu and a section together are wider than
  // the panel: the menu then shrinks to its icons (see fitMenu()). Should even that not leave a
  // section its width, the panel scrolls sideways rather than force the window wider than the
  // screen and push the navigation rail off it.
  auto* sideways = new QScrollArea;
  sideways_ = sideways;
  sideways->setObjectName(QStringLiteral("settingsBodyScroll"));
  sideways->setFrameShape(QFrame::NoFrame);
  sideways->setWidgetResizable(true);
  sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // each section scrolls down itself
  sideways->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  sideways->viewport()->setAutoFillBackground(false);
  body->setObjectName(QStringLiteral("settingsBody"));
  body->setStyleSheet(QStringLiteral("#settingsBody { background: transparent; }"));
  sideways->setWidget(body);
  useThinScrollBars(sideways);
  setBody(sideways);
  // The room the panel gives is the scroll area's viewport: it follows the window, never the
  // menu (nothing scrolls down here), so choosing the menu's width from it cannot feed back.
  sideways->viewport()->installEventFilter(this);

  connect(headerSave_, &QPushButton::clicked, program_, &SettingsProgramSection::_save);
  followController(controller_, [this] { refresh(); });
  selectSection(QStringLiteral("scale"));
  for (SettingsMenuTile* tile : tiles_) tile->setCurrent(tile->current(), false);
}

QWidget* SettingsPanel::sectionWidget(const QString& key) {
  if (key == QStringLiteral("scale")) return scaleCard_;
  if (key == QStringLiteral("program")) return program_;
  if (key == QStringLiteral("users")) {
    if (users_ == nullptr) {
      users_ = new SettingsUsersSection(controller_, stack_);
      stack_->addWidget(users_);
    }
    return users_;
  }
  if (key == QStringLiteral("updates")) {
    if (updates_ == nullptr) {
      updates_ = new SettingsUpdatesSection(controller_, stack_);
      stack_->addWidget(updates_);
    }
    return updates_;
  }
  return nullptr;
}

void SettingsPanel::selectSection(const QString& key) {
  QWidget* section = sectionWidget(key);
  if (section == nullptr) return;
  section_ = key;
  stack_->setCurrentWidget(section);
  for (SettingsMenuTile* tile : tiles_) {
    tile->setCurrent(tile->property("sectionKey").toString() == key);
  }
  headerSave_->setVisible(key == QStringLiteral("program"));
  // A section built just now may want more room than those before it.
  fitMenu();
}

void SettingsPanel::fitMenu() {
  const int room = sideways_->viewport()->width();
  // What the row will give the sections: their stack's least width, or the widest section's
  // own least width when that is more.
  const int section = std::max(stack_->minimumWidth(), stack_->minimumSizeHint().width());
  const bool compact = room < kMenuWidth + kMenuGap + section;
  menu_->setFixedWidth(compact ? SettingsMenuTile::kCompactWidth : kMenuWidth);
  menuRow_->setSpacing(compact ? kCompactMenuGap : kMenuGap);
  menuPrompt_->setVisible(!compact);
  for (SettingsMenuTile* tile : tiles_) tile->setCompact(compact);
}

bool SettingsPanel::menuCompact() const {
  return !tiles_.isEmpty() && tiles_.first()->compact();
}

bool SettingsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sideways_->viewport() && event->type() == QEvent::Resize) fitMenu();
  return PanelShell::eventFilter(watched, event);
}

QWidget* SettingsPanel::currentSection() const { return stack_->currentWidget(); }

void SettingsPanel::refresh() {
  gateByRights(headerSave_, controller_, {QStringLiteral("manage_settings")});
}
