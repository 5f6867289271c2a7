#pragma once
// The application window: title "Orvane Lumo", right to left, Arabic locale. Its home view is
// the selling screen; until that is in place it shows a plain placeholder.
#include <QMainWindow>

class OrvaneApp : public QMainWindow {
  Q_OBJECT
 public:
  explicit OrvaneApp(QWidget* parent = nullptr);
  // Replaces the home view (the window takes ownership).
  void setHomeView(QWidget* home);
  QWidget* homeView() const { return centralWidget(); }
};
