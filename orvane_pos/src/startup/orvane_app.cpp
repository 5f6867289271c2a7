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
  setMinimumSize(kLeastSize);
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
                                        const QMargins& frame, bool wasMaximized) {
  Placement p;
  QSize size = wanted.isValid() && !wanted.isEmpty() ? wanted : kDefaultSize;
  size = size.expandedTo(kLeastSize);
  // The window's own room is what the frame leaves of the available area. A window whose frame
  // reaches past that area hides its title bar (and the close button) or its edges (the sale
  // buttons) until maximised: it opens maximised.
  const QSize room = available.marginsRemoved(frame).size();
  p.maximized = wasMaximized || size.width() > room.width() || size.height() > room.height();
  size = size.boundedTo(room);
  const QSize outer = size.grownBy(frame);
  p.frame = QRect(available.left() + (available.width() - outer.width()) / 2,
                  available.top() + (available.height() - outer.height()) / 2, outer.width(),
                  outer.height());
  p.geometry = p.frame.marginsRemoved(frame);
  return p;
}

QMargins OrvaneApp::frameMargins() {
  if (windowFlags() & Qt::FramelessWindowHint) return {};
  winId();
  const QMargins known = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  return known.isNull() ? kFrameEstimate : known;
}

OrvaneApp::Placement OrvaneApp::plannedPlacement(QRect* available) {
  QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  QSettings stored(geometryFile(), QSettings::IniFormat);
  const QSize wanted = stored.value(QStringLiteral("window/size"), kDefaultSize).toSize();
  const bool wasMaximized = stored.value(QStringLiteral("window/maximized"), false).toBool();
  *available = where != nullptr ? where->availableGeometry() : QRect(QPoint(0, 0), kDefaultSize);
  const QMargins frame = frameMargins();
  // On a screen smaller than that, the window may shrink to the screen rather than hide its
  // edges beyond it.
  setMinimumSize(kLeastSize.boundedTo(available->marginsRemoved(frame).size()));
  return placeIn(wanted, *available, frame, wasMaximized);
}

QSize OrvaneApp::plannedViewSize() {
  QRect available;
  const Placement p = plannedPlacement(&available);
  if (!p.maximized) return p.geometry.size();
  // A maximised window's frame takes its share of the available area.
  return available.marginsRemoved(frameMargins()).size();
}

void OrvaneApp::showOnScreen() {
  QRect available;
  const Placement p = plannedPlacement(&available);
  // Placed by the frame as far as it is known; once shown, checkPlacement() has the real one.
  setGeometry(p.geometry);
  placementPending_ = !p.maximized;
  if (placementPending_) windowHandle()->installEventFilter(this);
  if (p.maximized) {
    showMaximized();
  } else {
    show();
  }
}

bool OrvaneApp::eventFilter(QObject* watched, QEvent* event) {
  if (placementPending_ && watched == windowHandle() && event->type() == QEvent::Expose &&
      windowHandle()->isExposed()) {
    placementPending_ = false;
    windowHandle()->removeEventFilter(this);
    checkPlacement();
  }
  return QMainWindow::eventFilter(watched, event);
}

void OrvaneApp::checkPlacement() {
  if (isMaximized() || isFullScreen() || screen() == nullptr) return;
  const QRect available = screen()->availableGeometry();
  if (available.contains(frameGeometry())) return;
  const Placement p = placeIn(size(), available, frameMargins(), false);
  if (p.maximized) {
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  move(p.frame.topLeft());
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
