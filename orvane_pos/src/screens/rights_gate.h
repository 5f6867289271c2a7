#pragma once
// Controls that the signed-in user may not use for want of a right. Every screen refuses them
// the same way, so that a person tells at a glance what they cannot press and why:
//   - the control is disabled and loses its colour: no fill, a grey dashed outline, grey text and
//     picture (buttons through the style sheet, which matches the property "lacksRight"; controls
//     painted by hand through paintRefusedOutline and refusedInk, as drawIconButton does);
//   - its tooltip names the right it needs, by the label the users section shows for it.
// Call gateByRights on every refresh: once the right is held again the control is enabled (when
// nothing else holds it back) and gets its own tooltip back.
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class AppController;
class QPainter;
class QWidget;

// The label of a right as the users section shows it ("إدارة المنتجات"); the key when unknown.
QString rightLabel(const QString& right);

// The tooltip of a control refused for want of the first of `rights` that the user does not
// hold: "يتطلب صلاحية «إدارة المنتجات»". Empty when every right is held.
QString missingRightTip(const AppController& controller, const QStringList& rights);

// Enables `control` when the user holds every one of `rights` and `available` (what else it
// waits for, such as lines in the cart) is true. Refused for a right, it takes the refused look
// and the tooltip above; disabled only because it is not available, it keeps the ordinary
// disabled look and its own tooltip. Returns whether the control is enabled.
bool gateByRights(QWidget* control, const AppController& controller, const QStringList& rights,
                  bool available = true);

// The same with the refusal's sentence given (missingRightTip; empty when every right is held),
// for controls whose owner does not see the controller.
bool showRightsRefusal(QWidget* control, const QString& refusal, bool available = true);

// Whether gateByRights refused the control for want of a right.
bool lacksRight(const QWidget* control);

// The refused look for controls painted by hand: a grey dashed outline over no fill, and the
// colour of their text and pictures.
void paintRefusedOutline(QPainter& p, const QRectF& rect, qreal radius);
QColor refusedInk();
