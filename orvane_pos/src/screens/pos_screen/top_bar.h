#pragma once
// The header of both selling pages: the brand and market name, the quick actions (or, on the
// quick-sale page, the back button, the page title and fewer quick actions), the clock with
// the scale's link word, and the signed-in user.
#include <QDateTime>
#include <QList>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_widgets.h"

class AppController;
class ElidedLabel;
class QScrollArea;

// One button of the header's quick actions. It shows its icon beside its label when the row has
// room, its icon above a smaller label when it has less, and its icon alone (the label as its
// tooltip) when even that does not fit, so that every action stays in view.
class HeaderQuickButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Fit { wide, stacked, iconOnly };
  // outlined: the white, bordered look of the quick-sale page's back button.
  HeaderQuickButton(PosIcon icon, const QString& label, bool outlined = false,
                    QWidget* parent = nullptr);

  void setFit(Fit fit);
  Fit fit() const { return fit_; }
  QSize sizeFor(Fit fit) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the label is drawn; empty when only the icon shows.
  QRect labelRect() const;
  // The label is drawn whole: shown, and its text as wide as its room at most.
  bool labelFits() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont(Fit fit) const;
  PosIcon icon_;
  bool outlined_;
  Fit fit_ = Fit::wide;
};

// The quick-sale page's title, "نقطة البيع السريعة" on a pale green label. Where the header has
// little room (a 1024-point screen) it takes two lines of smaller letters, so that every action
// beside it stays whole.
class QuickSaleTitle : public QWidget {
  Q_OBJECT
 public:
  explicit QuickSaleTitle(const QString& text, QWidget* parent = nullptr);
  void setCompact(bool compact);
  bool compact() const { return compact_; }
  // The lines as drawn in the given look.
  QStringList lines(bool compact) const;
  QSize sizeFor(bool compact) const;
  QSize sizeHint() const override { return sizeFor(compact_); }
  QSize minimumSizeHint() const override { return sizeFor(compact_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font(bool compact) const;
  QString text_;
  bool compact_ = false;
};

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
  // The name and role are cut with an ellipsis where they do not fit; the pill's tooltip then
  // shows both whole.
  void set(const QString& initial, const QString& name, const QString& role);
  QString initial() const { return initial_; }
  QString name() const { return name_; }
  QString role() const { return role_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The width of the name and role lines.
  int textRoom() const;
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
  ElidedLabel* marketNameLabel() const { return market_; }
  ElidedLabel* brandCaption() const { return caption_; }
  // The quick buttons in order (the back button first on the quick-sale page).
  QList<HeaderQuickButton*> quickButtons() const { return buttons_; }
  HeaderQuickButton* backButton() const { return back_; }
  QuickSaleTitle* quickSaleTitle() const { return title_; }
  // The scrolling row that holds the quick buttons (and the page title). The quick-sale page's
  // back button stands beside it, never scrolled out of view.
  QScrollArea* quickActionsArea() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using DialogHook = pos_hooks::ControllerDialog pos_hooks::Hooks::*;
  struct Quick {
    HeaderQuickButton* button;
    // The registry entry that opens the dialog; none for the quick-sale button. A button is live
    // once its dialog is registered, whenever that happens.
    DialogHook hook;
    QString right;  // the permission the dialog's work needs; empty: none
  };
  HeaderQuickButton* addQuick(PosIcon icon, const QString& label, DialogHook hook,
                              const QString& right, std::function<void()> action = {},
                              bool outlined = false);
  // What is registered and what the rights allow.
  void updateQuickButtons();
  // The roomiest look of the buttons and the title that fits the middle part.
  void fitQuickActions();
  // The width the row of the middle part needs in a look; the back button apart.
  int rowWidth(HeaderQuickButton::Fit fit, bool compactTitle) const;
  // The back button keeps its word under its icon where the other buttons show icons only.
  static HeaderQuickButton::Fit backFit(HeaderQuickButton::Fit fit);
  AppController& controller_;
  bool quickSaleMode_;
  QDateTime now_;
  ElidedLabel* caption_;
  ElidedLabel* market_;
  HeaderStatusStrip* status_;
  UserPill* user_;
  HeaderQuickButton* back_ = nullptr;
  QuickSaleTitle* title_ = nullptr;
  QWidget* middle_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* buttonBox_ = nullptr;
  QList<HeaderQuickButton*> buttons_;
  QList<Quick> quick_;
};
