/*
 * Decides and applies the refused look for a control. missingRightTip walks the given rights in
 * order and builds a sentence for the first one the controller says the user does not hold.
 * gateByRights hands that sentence to showRightsRefusal, which keeps the control's own tooltip
 * once in a dynamic property, swaps the tooltip, sets the enabled state and re-polishes the
 * control only when the refusal flips. Controls painted by hand take the same grey through
 * paintRefusedOutline and refusedInk.
 */
#include "screens/rights_gate.h"

#include <QPainter>
#include <QStyle>
#include <QWidget>

#include "app_controller/app_controller.h"
#include "app_database/builtin_catalog.h"
#include "app_theme.h"

namespace {

// A dynamic property that the style sheet matches and that lacksRight reads back; a control never
// gated has none, which reads as false.
constexpr const char* kLacksRight = "lacksRight";
// The control's own tooltip, kept while the refusal's sentence stands in its place.
constexpr const char* kOwnToolTip = "ownToolTip";

// Ours: the sentence that names the right a refused control needs.
const QString kNeedsRightPrefix = QStringLiteral("يتطلب صلاحية «");
const QString kNeedsRightSuffix = QStringLiteral("»");

}  // namespace

QString rightLabel(const QString& right) {
  // The labels the seed gives the rights, which no screen renames.
  for (const builtin_catalog::NamedRow& row : builtin_catalog::kPermissions) {
    // A linear search through the seed's permission rows; the first row whose key equals the right
    // wins.
    if (right == QLatin1String(row.key)) return QString::fromUtf8(row.value);
  }
  return right;
}

QString missingRightTip(const AppController& controller, const QStringList& rights) {
  for (const QString& right : rights) {
    // Only the first right not held is named, in the order given; an empty list, or one whose
    // rights are all held, yields the empty string, which means not refused.
    if (!controller.can(right)) return kNeedsRightPrefix + rightLabel(right) + kNeedsRightSuffix;
  }
  return {};
}

bool gateByRights(QWidget* control, const AppController& controller, const QStringList& rights,
                  bool available) {
  return showRightsRefusal(control, missingRightTip(controller, rights), available);
}

bool showRightsRefusal(QWidget* control, const QString& tip, bool available) {
  const bool refused = !tip.isEmpty();
  // The own tooltip is stored only on the control's first pass, before any refusal text can
  // replace it; from then on it is what comes back when the right is held again.
  if (!control->property(kOwnToolTip).isValid()) control->setProperty(kOwnToolTip, control->toolTip());
  const QString shownTip = refused ? tip : control->property(kOwnToolTip).toString();
  // The tooltip and the enabled state are set only when they change, so a refresh that changes
  // nothing emits no change signals.
  if (control->toolTip() != shownTip) control->setToolTip(shownTip);
  const bool enabled = !refused && available;
  if (control->isEnabled() != enabled) control->setEnabled(enabled);
  if (control->property(kLacksRight).toBool() != refused) {
    control->setProperty(kLacksRight, refused);
    // The style sheet reads the property when the control is polished.
    control->style()->unpolish(control);
    control->style()->polish(control);
    control->update();
  }
  return enabled;
}

bool lacksRight(const QWidget* control) { return control->property(kLacksRight).toBool(); }

void paintRefusedOutline(QPainter& p, const QRectF& rect, qreal radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor outline = QColor::fromRgba(control_colors::disabledTone);
  // At 45 % of the disabled tone, the dashes read lighter than the refusedInk text.
  outline.setAlphaF(0.45f);
  p.setPen(QPen(outline, 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset keeps the one-pixel pen inside rect instead of clipping half of it at the
  // edge.
  p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.restore();
}

QColor refusedInk() { return QColor::fromRgba(control_colors::disabledTone); }
