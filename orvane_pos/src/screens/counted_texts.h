#pragma once
// A count and its noun as Arabic says them: the noun takes a different form for one, for two,
// for three to ten, and for eleven to ninety-nine, and the singular again for a whole hundred
// and above ("صنف واحد", "صنفان", "4 أصناف", "12 صنفًا", "100 صنف"). Every count that the screens
// write out with its noun goes through countedText, so that they all agree.
#include <QString>

struct CountedNoun {
  QString one;    // the whole phrase for 1: "صنف واحد"
  QString two;    // the whole phrase for 2: "صنفان"
  QString few;    // after 3 to 10 (also 103 to 110, ...): "أصناف"
  QString many;   // after 11 to 99 (also 111 to 199, ...): "صنفًا"
  QString other;  // after 0, 100, 101, 102, ...: "صنف"
};

// The count in ASCII digits followed by its noun's form, or the noun's own phrase for 1 and 2.
QString countedText(long long count, const CountedNoun& noun);

namespace counted_nouns {
// Lines of an invoice: "صنف".
extern const CountedNoun items;
}  // namespace counted_nouns
