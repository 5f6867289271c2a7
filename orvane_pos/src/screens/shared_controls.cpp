#include "screens/shared_controls.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "app_theme.h"
#include "screens/pos_screen/pos_widgets.h"

namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// Room at the end of a field for its chevron.
constexpr int kChevronRoom = 32;
// A drop-down asks its layout for no more than this, whatever the length of its entries; a
// layout that has more room still widens it.
constexpr int kMaxHintWidth = 240;
constexpr int kMinWidth = 72;

QString dropDownRules() {
  // The style sheet's own arrow is a bare box; the chevron is painted by the control. The open
  // list is framed like the field, with the entry under the mouse in pale green.
  return QStringLiteral(
             "QComboBox::drop-down { border: none; width: %1px; }"
             "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
             "QComboBox QAbstractItemView { background: white; border: 1px solid %2;"
             " border-radius: 8px; padding: 4px; outline: none; color: %3;"
             " selection-background-color: %4; selection-color: %3; }")
             .arg(kChevronRoom)
             .arg(rgb(control_colors::fieldBorder).name(), rgb(control_colors::labelText).name(),
                  rgb(control_colors::chosenEntry).name()) +
         thinScrollBars();
}

// The box a chevron centred on centre covers, its pen included.
QRectF chevronBox(const QPointF& centre) { return {centre.x() - 6, centre.y() - 3.5, 12, 7}; }

}  // namespace

void paintDropDownChevron(QPainter& p, const QPointF& centre, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double x = centre.x(), y = centre.y();
  p.drawPolyline(QPolygonF({QPointF(x - 5, y - 2.5), QPointF(x, y + 2.5), QPointF(x + 5, y - 2.5)}));
  p.restore();
}

void paintSwitch(QPainter& p, const QRectF& track, bool on, bool rightToLeft, bool enabled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!enabled) p.setOpacity(0.45);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? rgb(meaning_colors::good) : rgb(control_colors::switchOff));
  p.drawRoundedRect(track, track.height() / 2.0, track.height() / 2.0);
  const double knob = track.height() - 6;
  // On is toward the end of the reading order.
  const bool knobAtLeft = on == rightToLeft;
  const double kx = knobAtLeft ? track.left() + 3 : track.right() - 3 - knob;
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(kx, track.top() + 3, knob, knob));
  p.restore();
}

void alignFieldWithRow(QLineEdit* field) {
  field->setAlignment((field->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                      Qt::AlignVCenter);
}

void markUnpickableDays(QCalendarWidget* calendar) {
  QTextCharFormat unpickable;
  unpickable.setForeground(rgb(control_colors::disabledTone));
  // A page shows at most six weeks, so the days a page can show beyond either end of the range
  // lie within 42 days of it.
  const QDate first = calendar->minimumDate();
  const QDate last = calendar->maximumDate();
  for (int d = 1; d <= 42; ++d) {
    calendar->setDateTextFormat(first.addDays(-d), unpickable);
    calendar->setDateTextFormat(last.addDays(d), unpickable);
  }
}

void useThinScrollBars(QAbstractScrollArea* view) {
  view->verticalScrollBar()->setStyleSheet(thinScrollBars());
  view->horizontalScrollBar()->setStyleSheet(thinScrollBars());
}

// ---- The keyboard in dialogs -----------------------------------------------------------------

namespace {

// A control of the dialog that takes typing or a choice from the keyboard, and can take it now.
bool isTypingField(const QWidget* w, const QWidget* dialog) {
  if (w == nullptr || !dialog->isAncestorOf(w) || !w->isEnabled() || !w->isVisibleTo(dialog) ||
      (w->focusPolicy() & Qt::TabFocus) == 0) {
    return false;
  }
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
         qobject_cast<const QComboBox*>(w) != nullptr;
}

}  // namespace

void giveKeyboardTo(QWidget* field) {
  if (field == nullptr) return;
  field->setFocus(Qt::OtherFocusReason);
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    line->selectAll();
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
    text->selectAll();
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
    spin->selectAll();
  } else if (auto* box = qobject_cast<QComboBox*>(field); box != nullptr && box->isEditable()) {
    box->lineEdit()->selectAll();
  }
}

QWidget* firstTypingField(QWidget* dialog) {
  for (QWidget* w = dialog->nextInFocusChain(); w != nullptr && w != dialog;
       w = w->nextInFocusChain()) {
    if (!isTypingField(w, dialog)) continue;
    const auto* box = qobject_cast<const QComboBox*>(w);
    if (box != nullptr && !box->isEditable() && box->currentIndex() >= 0) continue;
    return w;
  }
  return nullptr;
}

namespace {

// The field whose caption the sentence names between « and ».
QWidget* fieldNamedIn(QWidget* dialog, const QString& sentence) {
  for (QLabel* caption : dialog->findChildren<QLabel*>()) {
    const QString name = caption->text();
    if (!name.isEmpty() && isTypingField(caption->buddy(), dialog) &&
        sentence.contains(QChar(0x00AB) + name + QChar(0x00BB))) {
      return caption->buddy();
    }
  }
  return nullptr;
}

// The keyboard back in the field, its text as it stands and nothing selected, the cursor where
// it was.
void giveKeyboardBack(QWidget* field) {
  if (field == nullptr) return;
  field->setFocus(Qt::OtherFocusReason);
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    line->deselect();
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
    QTextCursor cursor = text->textCursor();
    cursor.clearSelection();
    text->setTextCursor(cursor);
  } else if (auto* inner = field->findChild<QLineEdit*>(); inner != nullptr) {
    inner->deselect();  // a spin box's or an editable drop-down's own line
  }
}

}  // namespace

void giveKeyboardAfterRefusal(QWidget* dialog, const QString& sentence, QWidget* known,
                              QWidget* pressedFrom) {
  QWidget* refused = fieldNamedIn(dialog, sentence);
  if (refused == nullptr && isTypingField(known, dialog)) refused = known;
  if (refused != nullptr) {
    giveKeyboardTo(refused);
    return;
  }
  giveKeyboardBack(isTypingField(pressedFrom, dialog) ? pressedFrom : firstTypingField(dialog));
}

// ---- Drop-down -----------------------------------------------------------------------------

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
  setMaxVisibleItems(12);
  setCursor(Qt::PointingHandCursor);
  // The wheel never gives it the focus: a list scrolled with the wheel passes over it.
  setFocusPolicy(Qt::StrongFocus);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(8);
  setStyleSheet(dropDownRules());
  // The open list cuts long entries like the field does; the full text is each entry's tooltip.
  setItemDelegate(new QStyledItemDelegate(this));
  view()->setTextElideMode(Qt::ElideRight);
  view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const auto entriesChanged = [this] { hintWidth_ = -1; };
  connect(model(), &QAbstractItemModel::rowsInserted, this, entriesChanged);
  connect(model(), &QAbstractItemModel::rowsRemoved, this, entriesChanged);
  connect(model(), &QAbstractItemModel::dataChanged, this, entriesChanged);
  connect(model(), &QAbstractItemModel::modelReset, this, entriesChanged);
}

QSize DropDown::sizeHint() const {
  // As wide as the longest entry needs, up to a limit: a 400-letter product name must not push
  // the controls beside it out of the row.
  QSize hint = QComboBox::sizeHint();
  if (hintWidth_ < 0) {
    // Measured once per change of the entries: a product menu may hold hundreds of them.
    int wanted = 0;
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < count(); ++i) {
      wanted = std::max(wanted, metrics.horizontalAdvance(itemText(i)) +
                                    (itemIcon(i).isNull() ? 0 : iconSize().width() + 6));
      if (wanted >= kMaxHintWidth) break;
    }
    hintWidth_ = std::clamp(wanted + kChevronRoom + 2 * 14 + 4, kMinWidth, kMaxHintWidth);
  }
  hint.setWidth(hintWidth_);
  return hint;
}

QSize DropDown::minimumSizeHint() const {
  QSize hint = QComboBox::minimumSizeHint();
  hint.setWidth(kMinWidth);
  return hint;
}

QRect DropDown::textRect() const {
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  if (!opt.currentIcon.isNull()) r.adjust(0, 0, -(opt.iconSize.width() + 4), 0);
  return r;
}

QString DropDown::shownText() const {
  return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(0, textRect().width()));
}

void DropDown::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  if (currentIndex() < 0 && !placeholderText().isEmpty()) {
    opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
    opt.currentText = placeholderText();
  }
  opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight,
                                             std::max(0, textRect().width()));
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
  paintDropDownChevron(painter, chevronRect().center(),
                       isEnabled() ? rgb(control_colors::chevron) : rgb(control_colors::disabledTone));
}

QRectF DropDown::chevronRect() const {
  // At the end of the reading order: the left in Arabic.
  return chevronBox(QPointF(isRightToLeft() ? 18.0 : width() - 18.0, height() / 2.0));
}

void DropDown::wheelEvent(QWheelEvent* event) {
  // Only a drop-down the user is working in turns with the wheel; otherwise the wheel belongs
  // to the list or dialog around it.
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QComboBox::wheelEvent(event);
}

bool DropDown::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (shownText() != currentText()) {
      QToolTip::showText(help->globalPos(), currentText(), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QComboBox::event(event);
}

void DropDown::showPopup() {
  for (int i = 0; i < count(); ++i) {
    if (!itemData(i, Qt::ToolTipRole).isValid()) setItemData(i, itemText(i), Qt::ToolTipRole);
  }
  QComboBox::showPopup();
  // The list opens as wide as the field, under it, whatever its longest entry.
  QWidget* popup = view()->window();
  if (popup != nullptr && popup != window() && popup->width() != width()) {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    popup->setGeometry(origin.x(), popup->y(), width(), popup->height());
  }
}

// ---- Drop-down button ----------------------------------------------------------------------

DropDownButton::DropDownButton(QWidget* parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  setCursor(Qt::PointingHandCursor);
}

void DropDownButton::paintEvent(QPaintEvent*) {
  // The button without the style's own menu arrow (a separate mark under the button); the
  // chevron is drawn inside the field instead.
  QStylePainter p(this);
  QStyleOptionToolButton opt;
  initStyleOption(&opt);
  opt.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
  p.drawComplexControl(QStyle::CC_ToolButton, opt);
  paintDropDownChevron(p, chevronRect().center(),
                       isEnabled() ? rgb(control_colors::chevron) : rgb(control_colors::disabledTone));
}

QRectF DropDownButton::chevronRect() const {
  return chevronBox(QPointF(isRightToLeft() ? 14.0 : width() - 14.0, height() / 2.0));
}

// ---- Switch --------------------------------------------------------------------------------

namespace {
constexpr int kSwitchGap = 10;
}  // namespace

SwitchButton::SwitchButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setAccessibleName(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  setFont(f);
}

QSize SwitchButton::sizeHint() const {
  return QSize(kTrackWidth + kSwitchGap + fontMetrics().horizontalAdvance(text()) + 8,
               std::max(kTrackHeight + 8, fontMetrics().height() + 8));
}

QSize SwitchButton::minimumSizeHint() const { return sizeHint(); }

QRect SwitchButton::trackRect() const {
  // At the start of the row, the label after it.
  const int x = isRightToLeft() ? width() - kTrackWidth - 2 : 2;
  return QRect(x, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect track = trackRect();
  if (hasFocus()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgb(meaning_colors::good), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(track).adjusted(-2.5, -2.5, 2.5, 2.5), kTrackHeight / 2.0 + 2,
                      kTrackHeight / 2.0 + 2);
  }
  paintSwitch(p, track, isChecked(), isRightToLeft(), isEnabled());
  const QRect label = isRightToLeft()
                          ? QRect(0, 0, track.left() - kSwitchGap, height())
                          : QRect(track.right() + 1 + kSwitchGap, 0,
                                  width() - track.right() - 1 - kSwitchGap, height());
  p.setPen(isEnabled() ? rgb(control_colors::labelText) : rgb(control_colors::disabledTone));
  p.setFont(font());
  p.drawText(label, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
             fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}
