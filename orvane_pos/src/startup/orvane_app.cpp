#include "startup/orvane_app.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSettings>
#include <QWindow>

#include "app_controller/app_controller.h"
#include "platform/folders.h"
#include "platform/whole_file.h"

namespace {

// Ours: the question before the cart and the held invoices are dropped.
const QString kLeaveTitle = QStringLiteral("إغلاق البرنامج");
const QString kLeaveText = QStringLiteral(
    "في السلة أصناف أو توجد فواتير معلقة، وستُفقد عند إغلاق البرنامج. هل تريد الإغلاق؟");
const QString kLeaveClose = QStringLiteral("إغلاق البرنامج");
const QString kLeaveStay = QStringLiteral("إلغاء");

}  // namespace

OrvaneApp::OrvaneApp(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("orvaneApp"));
  setWindowTitle(QStringLiteral("Orvane Lumo"));
  setLayoutDirection(Qt::RightToLeft);
  setLocale(QLocale(QLocale::Arabic));
  resize(kDefaultSize);
  auto* placeholder = new QLabel(QStringLiteral("Orvane Lumo"));
  placeholder->setObjectName(QStringLiteral("homePlaceholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  setHomeView(placeholder);
}

void OrvaneApp::setHomeView(QWidget* home) { setCentralWidget(home); }

QString OrvaneApp::geometryFile() {
  return QDir(platform::productFolder()).filePath(QStringLiteral("window.ini"));
}

OrvaneApp::Placement OrvaneApp::placeIn(const QSize& wanted, const QRect& available,
                                        bool wasMaximized) {
  Placement p;
  QSize size = wanted.isValid() && !wanted.isEmpty() ? wanted : kDefaultSize;
  // A window larger than the screen would hide its edges (the sale buttons) until maximised.
  p.maximized = wasMaximized || size.width() > available.width() || size.height() > available.height();
  size = size.boundedTo(available.size());
  p.geometry = QRect(QPoint(0, 0), size);
  p.geometry.moveCenter(available.center());
  return p;
}

OrvaneApp::Placement OrvaneApp::plannedPlacement(QRect* available) const {
  QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  QSettings stored(geometryFile(), QSettings::IniFormat);
  const QSize wanted = stored.value(QStringLiteral("window/size"), kDefaultSize).toSize();
  const bool wasMaximized = stored.value(QStringLiteral("window/maximized"), false).toBool();
  *available = where != nullptr ? where->availableGeometry() : QRect(QPoint(0, 0), kDefaultSize);
  return placeIn(wanted, *available, wasMaximized);
}

QSize OrvaneApp::plannedViewSize() {
  QRect available;
  const Placement p = plannedPlacement(&available);
  if (!p.maximized) return p.geometry.size();
  // A maximised window's frame takes its share of the available area; the platform knows it
  // once the native window exists.
  winId();
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  return available.marginsRemoved(frame).size();
}

void OrvaneApp::showOnScreen() {
  QRect available;
  const Placement p = plannedPlacement(&available);
  setGeometry(p.geometry);
  if (p.maximized) {
    showMaximized();
  } else {
    show();
  }
}

void OrvaneApp::rememberGeometry() const {
  if (!platform::makeFolder(platform::productFolder())) return;
  const bool maximized = isMaximized();
  const QSize kept = maximized ? normalGeometry().size() : size();
  // Written whole through the program's one writer, in the form QSettings reads back.
  const QByteArray text = "[window]\nmaximized=" + QByteArray(maximized ? "true" : "false") +
                          "\nsize=@Size(" + QByteArray::number(kept.width()) + ' ' +
                          QByteArray::number(kept.height()) + ")\n";
  try {
    platform::writeWholeFile(geometryFile(), text, 0600);
  } catch (const std::exception&) {
    // Not kept (a full disk): the next start opens at the usual size; the earlier file stays.
  }
}

void OrvaneApp::setLeaveCheck(std::function<bool()> workWouldBeLost) {
  workWouldBeLost_ = std::move(workWouldBeLost);
}

void OrvaneApp::closeEvent(QCloseEvent* event) {
  if (leaveConfirmed_ || !workWouldBeLost_ || !workWouldBeLost_()) {
    rememberGeometry();
    QMainWindow::closeEvent(event);
    return;
  }
  event->ignore();
  if (question_) return;  // already asking
  auto* box = new QMessageBox(QMessageBox::Warning, kLeaveTitle, kLeaveText, QMessageBox::NoButton,
                              this);
  box->setObjectName(QStringLiteral("leaveQuestion"));
  box->setLayoutDirection(Qt::RightToLeft);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Leaving loses the cart and the held invoices: it looks like every choice that loses
  // something; staying is a plain button.
  QPushButton* leave = box->addButton(kLeaveClose, QMessageBox::DestructiveRole);
  leave->setObjectName(QStringLiteral("leaveClose"));
  leave->setProperty("variant", QStringLiteral("danger"));
  QPushButton* stay = box->addButton(kLeaveStay, QMessageBox::RejectRole);
  stay->setObjectName(QStringLiteral("leaveStay"));
  stay->setProperty("variant", QStringLiteral("outlined"));
  // The message box has already polished its buttons: the style sheet reads the new variants
  // only when they are polished again.
  for (QPushButton* b : {leave, stay}) {
    b->style()->unpolish(b);
    b->style()->polish(b);
  }
  box->setDefaultButton(stay);
  connect(leave, &QPushButton::clicked, this, [this] {
    leaveConfirmed_ = true;
    close();
  });
  question_ = box;
  box->open();
}

void askBeforeLosingWork(OrvaneApp& window, const AppController& controller) {
  const AppController* c = &controller;
  window.setLeaveCheck([c] { return !c->cart().isEmpty() || !c->heldInvoices().isEmpty(); });
}
