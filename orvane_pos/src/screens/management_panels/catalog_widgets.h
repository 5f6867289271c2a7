#pragma once
// Small pieces the catalog and daily-shortage dialogs share: fields side by side, scrolling
// columns, the red line of a failed save and the confirmation asked before a deletion. A single
// control under its caption is the selling dialogs' captioned() (selling_dialogs.h).
#include <QString>
#include <functional>

class PanelDialog;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Controls side by side, each under its caption, sharing the width equally.
QWidget* captionedPair(const QString& firstCaption, QWidget* first, const QString& secondCaption,
                       QWidget* second, QWidget* parent);

// A frameless area around content that scrolls up and down only; content ends with the
// section's bottom margin (settings_panel_widgets.h).
QScrollArea* verticalScroller(QWidget* content, QWidget* parent);
// A column of rows in a vertical scroller (returned in scroller): insert rows before its last
// item, the stretch that keeps them at the top.
QVBoxLayout* scrollingColumn(int spacing, QScrollArea** scroller, QWidget* parent);

// Shows what a save left undone in the dialog's red line, where it stays until the next failed
// save: for a refusal its sentence alone when sentenceOnly, otherwise the error's full text
// ("Invalid argument(s): " and the sentence). The result comes back marked as shown, so that the
// dialog adds nothing of its own. A success passes through untouched.
struct ActionResult;
ActionResult showSaveFailure(PanelDialog& dialog, ActionResult result, bool sentenceOnly);

// Asks "title / question" with "إلغاء" (no) and a filled "حذف" (yes); onYes runs only after a
// yes, once the question has closed. Any other way of closing it is a no. Returns the dialog
// (opened, not run).
PanelDialog* confirmDeletion(QWidget* parent, const QString& title, const QString& question,
                             std::function<void()> onYes);
