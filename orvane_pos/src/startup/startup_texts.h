#pragma once
// Texts of the start-up screens and errors, as the program shows them.

namespace startup {

// The refusal of a second copy of the program.
inline constexpr const char* kAlreadyRunningText = "البرنامج مفتوح مسبقًا. أغلق النسخة الحالية ثم أعد المحاولة.";
// The lock's name is taken by something that is no lock file of the program (a link, a FIFO, a
// file of another account); the file's path follows on a line of its own.
inline constexpr const char* kLockNameTakenText = "تعذر فتح ملف القفل لأن اسمه مستخدم لشيء آخر. انقل هذا الملف أو احذفه ثم أعد المحاولة:";
// Heading and explanation of the start-up error screen.
inline constexpr const char* kStartupErrorHeading = "تعذر فتح Orvane Lumo";
inline constexpr const char* kStartupErrorLogLine = "تم حفظ تفاصيل الخطأ في ملف startup.log داخل مجلد AppData الخاص بالبرنامج.";
// The same line when the log could not be written (a full disk): the error below is all there is.
inline constexpr const char* kStartupErrorLogNotWrittenLine = "تعذر حفظ تفاصيل الخطأ في ملف startup.log داخل مجلد AppData الخاص بالبرنامج.";

// Qt's Arabic translations could not be loaded (the file's path is %1): the program goes on with
// Qt's English texts for its own widgets. Written to startup.log only, for whoever looks after
// the installation.
inline constexpr const char* kQtTranslationsMissingText =
    "Qt's Arabic translations could not be loaded from %1: the menus of text fields and the "
    "standard buttons of Qt's dialogs show in English.";

}  // namespace startup
