#include "screens/management_panels/catalog_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/panel_frame.h"
#include "screens/management_panels/settings_panel_widgets.h"
#include "screens/pos_screen/selling_dialogs.h"

QWidget* captionedPair(const QString& firstCaption, QWidget* first, const QString& secondCaption,
                       QWidget* second, QWidget* parent) {
  auto* pair = new QWidget(parent);
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(captioned(firstCaption, first, pair), 1);
  row->addWidget(captioned(secondCaption, second, pair), 1);
  return pair;
}

QScrollArea* verticalScroller(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Content wider than a narrow screen's panel scrolls sideways to what it holds rather than
  // being cut at the edge.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  useThinScrollBars(scroll);
  endWithSectionMargin(content);
  scroll->setWidget(content);
  return scroll;
}

QVBoxLayout* scrollingColumn(int spacing, QScrollArea** scroller, QWidget* parent) {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  column->addStretch(1);
  *scroller = verticalScroller(list, parent);
  return column;
}

ActionResult showSaveFailure(PanelDialog& dialog, ActionResult result, bool sentenceOnly) {
  if (result.ok) return result;
  // A refusal by the store shows its full text here; a failure shows our sentence, its own
  // text went to the error hook.
  dialog.messageLabel()->setText(sentenceOnly || !result.refused ? result.sentence()
                                                                 : result.errorText);
  dialog.messageLabel()->show();
  // Shown already: the dialog's own handling has nothing left to say.
  result.refused = false;
  result.errorText.clear();
  return result;
}

PanelDialog* confirmDeletion(QWidget* parent, const QString& title, const QString& question,
                             std::function<void()> onYes) {
  auto* dialog = new PanelDialog(title, 380, catalog_texts::deleteAction, parent);
  dialog->setObjectName(QStringLiteral("confirmDeletion"));
  auto* text = new QLabel(question);
  text->setWordWrap(true);
  setTextRole(text, TextRole::BodyLarge);
  dialog->addContent(text);
  // The answer only closes the question; the deletion runs after it, so that its outcome
  // (an error line in the dialog behind) is shown where the user looks.
  dialog->setSaveAction([] { return ActionResult{}; });
  QObject::connect(dialog, &QDialog::accepted, dialog, [yes = std::move(onYes)] { yes(); });
  return openPanelDialog(dialog);
}
