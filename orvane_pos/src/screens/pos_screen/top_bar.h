#pragma once
// The header of both selling pages: the brand and market name, the quick actions (or, on the
// quick-sale page, the back button, the page title and fewer quick actions), the clock with
// the scale's link word, and the signed-in user.
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>

class AppController;
class QLabel;
class QPushButton;

class HeaderStatusStrip : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderStatusStrip(QWidget* parent = nullptr);
  void set(const QString& time, const QString& date, bool linked);
  QString timeText() const { return time_; }
  QString dateText() const { return date_; }
  QString linkText() const;
  bool linked() const { return linked_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString time_, date_;
  bool linked_ = false;
};

class UserPill : public QWidget {
  Q_OBJECT
 public:
  explicit UserPill(QWidget* parent = nullptr);
  void set(const QString& initial, const QString& name, const QString& role);
  QString initial() const { return initial_; }
  QString name() const { return name_; }
  QString role() const { return role_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString initial_, name_, role_;
};

class TopBar : public QWidget {
  Q_OBJECT
 public:
  // action: opens the quick-sale page (home) or closes it (quick-sale mode).
  TopBar(AppController& controller, bool quickSaleMode, std::function<void()> action,
         QWidget* parent = nullptr);

  // A clock tick: the time, the date and the link word.
  void setNow(const QDateTime& now);
  // A controller notification: market name, link word, user, what the rights allow.
  void refresh();

  // The name without surrounding blanks, its first character in upper case; "M" for nothing.
  static QString _initialFor(const QString& name);

  HeaderStatusStrip* statusStrip() const { return status_; }
  UserPill* userPill() const { return user_; }
  QString marketNameText() const;
  // The quick buttons in order (the back button first on the quick-sale page).
  QList<QPushButton*> quickButtons() const { return buttons_; }
  QPushButton* backButton() const { return back_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Quick {
    QPushButton* button;
    QString right;  // the permission the dialog's work needs; empty: none
    bool registered;
  };
  QPushButton* addQuick(int kind, const QString& label, std::function<void()> open,
                        const QString& right, bool registered);
  AppController& controller_;
  bool quickSaleMode_;
  QDateTime now_;
  QLabel* market_;
  HeaderStatusStrip* status_;
  UserPill* user_;
  QPushButton* back_ = nullptr;
  QWidget* buttonBox_ = nullptr;
  QList<QPushButton*> buttons_;
  QList<Quick> quick_;
};
