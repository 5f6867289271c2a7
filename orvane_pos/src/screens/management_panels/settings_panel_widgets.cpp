/*
 * Builds the shared pieces of the settings panel: style helpers, a caption over a control, a
 * scrolling column, a heading with a pale-green icon box, the section card frame, a timer-driven
 * spinner and the section menu tile. The tile's look rests on one number, progress_, from 0 (pale)
 * to 1 (filled). setCurrent runs a QVariantAnimation whose valueChanged feeds applyLook, which
 * stores progress_ and recolours the labels. paintEvent reads the same progress_ for the tile's
 * fill and border, so the text colours and the background change together.
 */
#include "screens/management_panels/settings_panel_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Linear mix of each channel, alpha included, rounded to the nearest integer; e.g. a red of 0
// towards 255 at t = 0.5 gives 127.5, which lround makes 128.
QColor blend(QRgb from, QRgb to, double t) {
  const QColor a = QColor::fromRgba(from), b = QColor::fromRgba(to);
  const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                mix(a.alpha(), b.alpha()));
}

// The pixmap is drawn at the parent's device pixel ratio so it stays sharp on a high-density
// screen; parent is dereferenced here, so it must not be null.
QLabel* iconBox(PosIcon icon, QWidget* parent, int box = 34, int size = 20) {
  auto* label = new QLabel(parent);
  label->setFixedSize(box, box);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("background: #E8FFF2; border-radius: 10px;"));
  label->setPixmap(posIconPixmap(icon, QColor::fromRgba(meaning_colors::good), size,
                                 parent->devicePixelRatioF()));
  return label;
}

}  // namespace

// The rules sit under an id selector, so they style this box only and not child widgets of the
// same class; WA_StyledBackground is what lets a plain QWidget paint a style-sheet background at
// all.
void styleBox(QWidget* box, const QString& objectName, const QString& rules) {
  box->setObjectName(objectName);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(objectName, rules));
}

// Only ever raises the bottom margin: a bottom of 8 becomes 16, a bottom of 20 is left alone, and
// a widget without a layout is left untouched.
void endWithSectionMargin(QWidget* content) {
  // Scrolled to its end, a column's last control (a save button, a permission chip) stands
  // clear of the edge, as the last control of a section card does.
  QLayout* layout = content->layout();
  if (layout == nullptr) return;
  QMargins margins = layout->contentsMargins();
  if (margins.bottom() >= kSectionBottomMargin) return;
  margins.setBottom(kSectionBottomMargin);
  layout->setContentsMargins(margins);
}

// Body loses any object name it had, since it is renamed "scrollBody"; the id selector keeps the
// transparent background from spreading to body's children.
QScrollArea* scrollingColumn(QWidget* body, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // A section narrower than its fields (a 1024-point screen) scrolls sideways to them rather
  // than cutting them at its edge.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + thinScrollBars());
  body->setObjectName(QStringLiteral("scrollBody"));
  body->setStyleSheet(QStringLiteral("#scrollBody { background: transparent; }"));
  // Runs on body's current layout, so body must already have its layout when it is passed in, or
  // no margin is added.
  endWithSectionMargin(body);
  scroll->setWidget(body);
  return scroll;
}

// The control is reparented into the box and given a minimum height of 44; the buddy link lets the
// caption's mnemonic move focus to the control.
QWidget* labelledControl(const QString& label, QWidget* control, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* caption = new QLabel(label, box);
  caption->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #003B56;"));
  caption->setBuddy(control);
  column->addWidget(caption);
  control->setParent(box);
  control->setMinimumHeight(44);
  column->addWidget(control);
  return box;
}

QWidget* labelledField(const QString& label, QLineEdit* field, QWidget* parent,
                       std::optional<PosIcon> icon) {
  QWidget* box = labelledControl(label, field, parent);
  // The icon goes in as a leading action, which sits at the start edge of the field, the right
  // side in a right-to-left layout.
  if (icon) {
    field->addAction(posIcon(*icon, QColor::fromRgba(meaning_colors::secondaryText), 18),
                     QLineEdit::LeadingPosition);
  }
  return box;
}

// Parented to its owner, so it is deleted with it, and the member timer stops with it; owner_ also
// supplies the pixel ratio of each frame.
BusyRing::BusyRing(const QColor& color, int size, std::function<void(const QPixmap&)> show,
                   QWidget* owner)
    : QObject(owner), color_(color), size_(size), show_(std::move(show)), owner_(owner) {
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // 30 degrees a tick at 80 ms makes 12 frames a turn, one full turn every 960 ms.
    angle_ = (angle_ + 30) % 360;
    showFrame();
  });
}

void BusyRing::setRunning(bool running) {
  // Asking for the state it already has does nothing; starting shows a frame at once rather than
  // after the first 80 ms, and stopping leaves the last frame shown and keeps the angle, so a
  // restart resumes from it.
  if (running == timer_.isActive()) return;
  if (running) {
    timer_.start();
    showFrame();
  } else {
    timer_.stop();
  }
}

void BusyRing::showFrame() {
  show_(spinnerPixmap(color_, size_, angle_, owner_->devicePixelRatioF()));
}

QWidget* settingsHeading(PosIcon icon, const QString& title, QWidget* parent, int titleSize) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(iconBox(icon, row));
  auto* label = new QLabel(title, row);
  label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 900; color: #003B56;")
                           .arg(titleSize));
  // Stretch 1 gives the title all the width left after the icon box.
  layout->addWidget(label, 1);
  return row;
}

// ---- Section card -------------------------------------------------------------------------

_SettingsCard::_SettingsCard(PosIcon icon, const QString& title, QWidget* parent)
    : PanelCard(18, 16, parent), title_(title) {
  // Right to left, so the heading's icon box stands at the right edge and the title follows it
  // leftwards.
  setLayoutDirection(Qt::RightToLeft);
  column_ = new QVBoxLayout(this);
  column_->setSpacing(12);
  column_->addWidget(settingsHeading(icon, title, this, 19));
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #E3EEE9; border: none;"));
  column_->addWidget(divider);
}

void _SettingsCard::setBody(QWidget* body) {
  body->setParent(this);
  // Stretch 1 lets the body take all the height below the divider.
  column_->addWidget(body, 1);
}

// ---- Menu tile ----------------------------------------------------------------------------

SettingsMenuTile::SettingsMenuTile(PosIcon icon, const QString& title, const QString& subtitle,
                                   QWidget* parent)
    : QPushButton(parent), icon_(icon), titleText_(title) {
  setCursor(Qt::PointingHandCursor);
  // The words are child labels, not the button's text: a screen reader gets the title here.
  setAccessibleName(title);
  setAccessibleDescription(subtitle);
  setFlat(true);
  setMinimumHeight(70);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  iconBox_ = iconBox(icon, this, 40, 22);
  // The child widgets ignore the mouse so that presses land on the button itself and it still
  // clicks and shows its cursor.
  iconBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(iconBox_);
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  title_ = new QLabel(title, this);
  subtitle_ = new ElidedLabel(subtitle, this);
  subtitle_->setToolTip(subtitle);
  for (QLabel* l : {title_, static_cast<QLabel*>(subtitle_)}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(l);
  }
  row->addLayout(words, 1);
  chevron_ = new QLabel(this);
  chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(chevron_);

  animation_.setDuration(160);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { applyLook(v.toDouble()); });
  // progress_ starts at 0, so filled and wasFilled agree; it is the null chevron pixmap that makes
  // this first call draw the icons.
  applyLook(0);
}

void SettingsMenuTile::setCurrent(bool current, bool animated) {
  // Same state with nothing animating: only the end look is applied again. A running animation
  // falls through and restarts from where it stands.
  if (current == current_ && animation_.state() != QAbstractAnimation::Running) {
    applyLook(current ? 1.0 : 0.0);
    return;
  }
  current_ = current;
  animation_.stop();
  if (!animated) {
    applyLook(current ? 1.0 : 0.0);
    return;
  }
  // Starting from the current progress means a reversal half-way goes back from there; e.g. at 0.4
  // on the way to filled, unselecting animates 0.4 to 0 over the full 160 ms.
  animation_.setStartValue(progress_);
  animation_.setEndValue(current ? 1.0 : 0.0);
  animation_.start();
}

void SettingsMenuTile::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  // The icon box (40) centred in kCompactWidth.
  layout()->setContentsMargins(compact ? 8 : 12, 10, compact ? 8 : 12, 10);
  title_->setVisible(!compact);
  subtitle_->setVisible(!compact);
  chevron_->setVisible(!compact);
  // Leaving compact mode clears the tooltip, so the full tile shows no tooltip of its own.
  setToolTip(compact ? titleText_ : QString());
}

void SettingsMenuTile::applyLook(double progress) {
  const bool wasFilled = progress_ >= 0.5;
  progress_ = progress;
  const bool filled = progress_ >= 0.5;
  // The label colours follow every animation step, while the icons change only once, when progress
  // crosses 0.5.
  const QColor title = blend(0xFF17313B, 0xFFFFFFFF, progress);
  const QColor subtitle = blend(meaning_colors::secondaryText, 0xF0FFFFFF, progress);
  title_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 900; color: %1; background: transparent;")
                            .arg(cssColor(title)));
  subtitle_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent;")
                               .arg(cssColor(subtitle)));
  // Redrawing the pixmaps only on that crossing, or when none has been drawn yet, saves rendering
  // three icons on every frame; animating from 0 to 1, the icons turn white once progress reaches
  // 0.5.
  if (filled != wasFilled || chevron_->pixmap().isNull()) {
    const qreal dpr = devicePixelRatioF();
    const QColor iconColor = filled ? QColor(Qt::white) : QColor::fromRgba(meaning_colors::good);
    iconBox_->setStyleSheet(filled ? QStringLiteral("background: rgba(255, 255, 255, 46); border-radius: 10px;")
                                   : QStringLiteral("background: #E8FFF2; border-radius: 10px;"));
    iconBox_->setPixmap(posIconPixmap(icon_, iconColor, 22, dpr));
    chevron_->setPixmap(posIconPixmap(
        PosIcon::Chevron, filled ? QColor(Qt::white) : QColor::fromRgba(meaning_colors::secondaryText),
        18, dpr));
  }
  update();
}

void SettingsMenuTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1-pixel border falls on pixel centres and is not cut off at the
  // widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 16, 16);
  p.fillPath(path, blend(0xFFFAFDFB, meaning_colors::good, progress_));
  p.setPen(QPen(blend(0xFFE3EEE9, meaning_colors::good, progress_), 1));
  p.drawPath(path);
}


QWidget* flowBox(QWidget* parent, FlowLayout** layout) {
  auto* box = new QWidget(parent);
  box->setLayoutDirection(Qt::RightToLeft);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width lets the box's height follow the number of wrapped rows at its current width;
  // the layout is handed back through the out parameter.
  policy.setHeightForWidth(true);
  box->setSizePolicy(policy);
  *layout = new FlowLayout(box, 8);
  return box;
}
