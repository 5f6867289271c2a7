#pragma once
// Numbers typed into the fields of every screen and dialog, read one way per kind of number:
//
// - money (prices, amounts, debt limits): MoneyFormatter::readInput, where a comma groups
//   thousands and stands only between groups of three digits ("1,250", "12,500.5"; "12,5" is
//   refused) and currency words are understood;
// - quantities (kilograms, boxes, pieces): a comma is the decimal mark ("12,5" is twelve and a
//   half), as people write weights; "1,000" could be a thousand or one and is refused.
//
// Both read Arabic-Indic and Eastern Arabic-Indic digits and the Arabic decimal and thousands
// marks; "." and "٫" are always the decimal mark. An empty field counts as 0; a field whose text
// does not read is refused with a sentence naming the field (and saying what to type where a
// comma was the trouble), and the dialog keeps what was typed.
//
// A field filled from a stored number shows numberFieldText(): the shortest text that reads
// back as the same value at the field's precision, so saving the field untouched stores the
// stored value again (12.5 stays 12.5, and a stock of 12.4 - 0.3 shows 12.1, not
// 12.100000000000001).
#include <QString>
#include <optional>

class QLineEdit;

#include "app_controller/app_controller.h"

enum class NumberKind {
  money,     // two decimals
  quantity,  // three decimals
};

// The field's value: 0 for an empty field, none when the text does not read.
std::optional<double> readNumberField(const QString& text, NumberKind kind);

// A stored value as a field offers it: rounded to the kind's decimals (halves away from zero),
// without trailing zeros, grouping or exponent.
QString numberFieldText(double value, NumberKind kind);

// The refusal of a field whose text does not read, naming the field by its caption.
ActionResult unreadableNumberField(const QString& caption);

// The refusal of the field's text, or none when it reads (an empty field reads as 0).
std::optional<ActionResult> numberFieldRefusal(const QString& text, NumberKind kind,
                                               const QString& caption);

// Ours: the sentences of a refused number field, each naming the field by its caption.
namespace number_field_texts {
// Not a number at all.
QString unreadable(const QString& caption);
// An amount with a comma that is not between groups of three digits ("12,5").
QString misplacedThousandsMark(const QString& caption);
// A quantity "1,000": a thousand, or one?
QString ambiguousComma(const QString& caption);
}  // namespace number_field_texts

// Reads the number fields of one save, in order, and remembers the first that did not read:
//
//   TypedNumbers in;
//   const double boxes = in.read(boxes_->text(), NumberKind::quantity, texts::boxCount);
//   const double price = in.read(price_->text(), NumberKind::money, texts::purchasePrice);
//   if (in.refusal()) return *in.refusal();
class TypedNumbers {
 public:
  // The field's value; 0 when it does not read (and the refusal is kept).
  double read(const QString& text, NumberKind kind, const QString& caption);
  const std::optional<ActionResult>& refusal() const { return refusal_; }

 private:
  std::optional<ActionResult> refusal_;
};

// Of a delivery's figures, the field that a refused save concerns, in the order a delivery is
// checked: boxes above 0, kilograms per box from 0, the boxes times the kilograms within what a
// stock can hold (the boxes answer for that: they are what is typed), a purchase price from 0.
// None when every figure is one a delivery takes, or one does not read (its refusal names it).
QLineEdit* refusedDeliveryFigure(QLineEdit* boxes, QLineEdit* boxWeight, QLineEdit* purchasePrice);

// Makes `field` a field that takes figures, as every such field of the program shows them: the
// figures read left to right with their sign in front ("-1", never "1-" as a right-to-left field
// would lay it out), standing at the right edge like the captions of the right-to-left forms, and
// a keyboard of figures where there is one. Only the display changes: the text is as typed.
void showAsFigureField(QLineEdit* field);

// The same for a phone number's field, with a keyboard of dialable characters: its groups keep
// their order ("0770 123 4567", never "4567 123 0770").
void showAsPhoneField(QLineEdit* field);
