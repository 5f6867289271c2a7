#pragma once
// The window shown instead of the application when start-up fails: the error, where its
// details were saved, and the error text itself, selectable so that it can be copied.
#include <QWidget>

class StartupErrorApp : public QWidget {
  Q_OBJECT
 public:
  // logWritten: whether the error's entry reached startup.log.
  explicit StartupErrorApp(QString error, bool logWritten = true, QWidget* parent = nullptr);
  const QString& error() const { return error_; }
  // The line that says where the details were saved (or could not be), and the log's real
  // folder under it.
  static QString logLineText(bool logWritten = true);
  static QString logFolderText();

 private:
  QString error_;
};
