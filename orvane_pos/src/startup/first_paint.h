#pragma once
// The start-up benchmark times the program up to its first painted window. When the variable
// ORVANE_REPORT_FIRST_PAINT is set, the program prints one line, "first paint", on its standard
// output once `window` has painted for the first time; otherwise nothing happens.
#include <QWidget>
#include <functional>

namespace startup {

// Calls `then` (after the line, if given) once the window's first paint is done.
void reportFirstPaintWhenAsked(QWidget& window, std::function<void()> then = {});

}  // namespace startup
