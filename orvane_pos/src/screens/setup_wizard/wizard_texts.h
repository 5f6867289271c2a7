#pragma once
// The texts of the first-run setup wizard, exactly as the shop sees them.
#include <QString>

namespace wizard_texts {

inline const QString title = QStringLiteral("إعداد Orvane Lumo لأول تشغيل");
inline const QString back = QStringLiteral("السابق");
inline const QString next = QStringLiteral("التالي");
inline const QString finish = QStringLiteral("إنهاء الإعداد");
inline const QString stepLanguage = QStringLiteral("اللغة");
inline const QString languageLabel = QStringLiteral("لغة الواجهة");
inline const QString arabic = QStringLiteral("العربية");
inline const QString englishLater = QStringLiteral("English لاحقًا");
inline const QString stepMarket = QStringLiteral("بيانات العلوة");
inline const QString marketName = QStringLiteral("اسم العلوة");
inline const QString ownerName = QStringLiteral("اسم صاحب العلوة");
inline const QString phone = QStringLiteral("رقم الهاتف");
inline const QString address = QStringLiteral("العنوان - اختياري");
inline const QString stepDevices = QStringLiteral("الطابعة والميزان");
inline const QString printerName = QStringLiteral("اسم الطابعة الحرارية");
inline const QString scalePort = QStringLiteral("منفذ الميزان COM");
inline const QString devicesNote = QStringLiteral("يمكن تغيير هذه الإعدادات لاحقًا من لوحة التحكم.");
inline const QString stepProducts = QStringLiteral("المنتجات");
inline const QString demoProducts = QStringLiteral("إضافة منتجات تجريبية");
inline const QString demoProductsLine = QStringLiteral("طماطم، خيار، بطاطا، بصل، ثوم، فواكه وورقيات بأسعار قابلة للتعديل.");
// Ours: the speed of a serial scale, and what the scale port field accepts.
inline const QString scaleBaud = QStringLiteral("سرعة منفذ الميزان (باود)");
inline const QString scalePortHint = QStringLiteral("منفذ مثل COM1، أو ميزان شبكة بصيغة IP:المنفذ");
// Ours: a finish that the store could not save, with its error recorded in startup.log or not
// (a full disk).
inline const QString finishFailed =
    QStringLiteral("تعذر حفظ الإعداد في قاعدة البيانات. تم تسجيل الخطأ في ملف startup.log، أعد المحاولة.");
inline const QString finishFailedNotLogged =
    QStringLiteral("تعذر حفظ الإعداد في قاعدة البيانات. تعذر تسجيل الخطأ في ملف startup.log، أعد المحاولة.");

}  // namespace wizard_texts
