#pragma once
// The application window: title "Orvane Lumo", right to left, Arabic locale. Its home view is
// the selling screen; until that is in place it shows a plain placeholder.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>

class AppController;

class OrvaneApp : public QMainWindow {
  Q_OBJECT
 public:
  explicit OrvaneApp(QWidget* parent = nullptr);
  // Replaces the home view (the window takes ownership).
  void setHomeView(QWidget* home);
  QWidget* homeView() const { return centralWidget(); }

  // Closing asks first while this says work would be lost; the window closes only when the
  // question is answered with "close".
  void setLeaveCheck(std::function<bool()> workWouldBeLost);
  // The open question, or null.
  QMessageBox* leaveQuestion() const { return question_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<bool()> workWouldBeLost_;
  QPointer<QMessageBox> question_;
  bool leaveConfirmed_ = false;
};

// The open cart and the held invoices live in memory only: closing the window while either
// holds something asks first.
void askBeforeLosingWork(OrvaneApp& window, const AppController& controller);
