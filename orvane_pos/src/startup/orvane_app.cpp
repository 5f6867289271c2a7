#include "startup/orvane_app.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "app_controller/app_controller.h"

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
  resize(1280, 800);
  auto* placeholder = new QLabel(QStringLiteral("Orvane Lumo"));
  placeholder->setObjectName(QStringLiteral("homePlaceholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  setHomeView(placeholder);
}

void OrvaneApp::setHomeView(QWidget* home) { setCentralWidget(home); }

void OrvaneApp::setLeaveCheck(std::function<bool()> workWouldBeLost) {
  workWouldBeLost_ = std::move(workWouldBeLost);
}

void OrvaneApp::closeEvent(QCloseEvent* event) {
  if (leaveConfirmed_ || !workWouldBeLost_ || !workWouldBeLost_()) {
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
  QPushButton* leave = box->addButton(kLeaveClose, QMessageBox::DestructiveRole);
  leave->setObjectName(QStringLiteral("leaveClose"));
  QPushButton* stay = box->addButton(kLeaveStay, QMessageBox::RejectRole);
  stay->setObjectName(QStringLiteral("leaveStay"));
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
