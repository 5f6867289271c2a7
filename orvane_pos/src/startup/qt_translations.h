#pragma once
// Qt's own texts (a text field's right-click menu, the standard buttons of Qt's dialogs) in the
// shop's Arabic, from the translations Qt ships beside itself.
#include <QString>

namespace startup {

// Installs Qt's Arabic translations (qtbase_ar.qm) from `folder`, Qt's own translations folder
// when empty, in place of any installed before. Where the file cannot be loaded, Qt's widgets
// keep their English texts and startup.log says so. Returns whether the Arabic texts are in force.
bool installQtTranslations(const QString& folder = {});

}  // namespace startup
