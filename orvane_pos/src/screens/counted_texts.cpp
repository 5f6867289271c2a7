/*
 * Builds a count followed by its noun's form, choosing that form from the count's last two digits.
 */
#include "screens/counted_texts.h"

QString countedText(long long count, const CountedNoun& noun) {
  if (count == 1) return noun.one;
  if (count == 2) return noun.two;
  // The sign is dropped before taking the last two digits: 112 gives 12, the many form; -5 gives
  // 5, the few form; 100 gives 0, the other form.
  const long long lastTwo = (count < 0 ? -count : count) % 100;
  const QString& form = lastTwo >= 3 && lastTwo <= 10 ? noun.few
                        : lastTwo >= 11             ? noun.many
                                                    : noun.other;
  return QString::number(count) + QLatin1Char(' ') + form;
}

namespace counted_nouns {
const CountedNoun items{QStringLiteral("صنف واحد"), QStringLiteral("صنفان"),
                        QStringLiteral("أصناف"), QStringLiteral("صنفًا"), QStringLiteral("صنف")};
}  // namespace counted_nouns
