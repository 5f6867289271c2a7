#pragma once
// The controller's own texts: status messages, link names and labels it builds.
#include <QString>

namespace controller_texts {

inline const QString kScaleNotConnected = QStringLiteral("الميزان غير متصل");
inline const QString kBridgeLinkName = QStringLiteral("ميزان Kalvor DLL");
inline const QString kBridgeAdopted = QStringLiteral("تم اعتماد ميزان Kalvor DLL تلقائياً وحذف الإعدادات السابقة");
inline const QString kScaleNamePrefix = QStringLiteral("ميزان ");
inline const QString kSetupDoneWithDemo = QStringLiteral("تم إعداد النظام مع المنتجات التجريبية");
inline const QString kSetupDone = QStringLiteral("تم إعداد النظام");
inline const QString kQuickPriceReason = QStringLiteral("تعديل سريع من نقطة البيع");
inline const QString kNetworkNoReading = QStringLiteral("الميزان متصل بالشبكة لكن لا توجد قراءة وزن مباشرة. أدخل الوزن يدويًا أو استخدم باركود الميزان");
inline const QString kScaleDisconnected = QStringLiteral("الميزان غير متصل. يمكن إدخال الوزن يدويًا من مربع الوزن");
inline const QString kWeightUnstable = QStringLiteral("الوزن غير مستقر، انتظر لحظة ثم أعد المحاولة");
inline const QString kZeroQuantity = QStringLiteral("لا يمكن إضافة وزن أو كمية صفرية");
inline const QString kFixedPricePrefix = QStringLiteral("سعر خاص عند ");
inline const QString kKgSuffix = QStringLiteral(" كغم");
inline const QString kPercentPrefix = QStringLiteral("خصم ");
inline const QString kAutoDiscount = QStringLiteral("خصم تلقائي");
inline const QString kUnknownBarcode = QStringLiteral("باركود غير معروف");
inline const QString kNoProductForScaleCode = QStringLiteral("لم يتم العثور على منتج بكود ");
// Ours: a manual weight of 0 or less.
inline const QString kManualWeightAboveZero = QStringLiteral("الوزن اليدوي يجب أن يكون أكبر من صفر");
// Ours: a weighed-item label whose check digit does not match, as a misread gives.
inline const QString kBarcodeCheckDigitWrong = QStringLiteral("رقم التحقق في باركود الميزان غير صحيح، أعد مسح الباركود");
inline const QString kPriceEditRefused = QStringLiteral("تعديل السعر غير مفعل أو لا تملك الصلاحية");
inline const QString kEnterPriceAndReason = QStringLiteral("أدخل سعرًا صحيحًا وسبب التعديل");
inline const QString kPriceSavedPrefix = QStringLiteral("تم حفظ سعر ");
inline const QString kLinePriceChanged = QStringLiteral("تم تعديل السعر وتسجيل العملية");
inline const QString kCartEmpty = QStringLiteral("السلة فارغة");
inline const QString kChooseCustomerForDebt = QStringLiteral("اختر عميلًا قبل البيع بالدين");
inline const QString kDebtSaleDone = QStringLiteral("تم تسجيل البيع بالدين");
inline const QString kSaleDone = QStringLiteral("تم إتمام البيع");
inline const QString kNothingToHold = QStringLiteral("لا توجد فاتورة لتعليقها");
inline const QString kInvoiceHeld = QStringLiteral("تم تعليق الفاتورة وإظهارها داخل الفواتير المعلقة");
inline const QString kHeldLabelPrefix = QStringLiteral("معلقة ");
inline const QString kHeldRestored = QStringLiteral("تم استرجاع الفاتورة المعلقة");
// Ours: a held invoice restored without the products deleted while it was held (their names
// follow), or dropped whole when nothing else was in it.
inline const QString kHeldRestoredWithoutPrefix = QStringLiteral("تم استرجاع الفاتورة المعلقة بدون المنتجات المحذوفة من القائمة: ");
inline const QString kHeldDroppedPrefix = QStringLiteral("حُذفت الفاتورة المعلقة لأن منتجاتها محذوفة من القائمة: ");
inline const QString kNamesSeparator = QStringLiteral("، ");
inline const QString kHeldRemoved = QStringLiteral("تم حذف الفاتورة المعلقة");
inline const QString kInvoiceCancelled = QStringLiteral("تم إلغاء الفاتورة الحالية");
inline const QString kLoginFailed = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيح");
inline const QString kLoggedOut = QStringLiteral("تم تسجيل الخروج");
inline const QString kProductAdded = QStringLiteral("تمت إضافة المنتج");
inline const QString kProductEdited = QStringLiteral("تم تعديل المنتج");
inline const QString kProductDeleted = QStringLiteral("تم حذف المنتج من القائمة");
inline const QString kCategoryAdded = QStringLiteral("تمت إضافة الفئة");
inline const QString kCategoryEdited = QStringLiteral("تم تعديل الفئة");
inline const QString kCategoryDeleted = QStringLiteral("تم حذف الفئة");
inline const QString kIncomingAdded = QStringLiteral("تمت إضافة المخزون وتحديث الكميات");
inline const QString kCustomerAdded = QStringLiteral("تمت إضافة العميل");
inline const QString kDebtPaid = QStringLiteral("تم تسجيل تسديد الدين");
inline const QString kExpenseAdded = QStringLiteral("تم تسجيل المصروف");
inline const QString kCashTotalsAdded = QStringLiteral("تم تحديث الوارد والصرفيات في التقارير");
inline const QString kEnterCashAmount = QStringLiteral("أدخل مبلغ الوارد أو الصرفيات");
inline const QString kShortageSaved = QStringLiteral("تم حفظ سجل النواقص");
inline const QString kShortageUpdated = QStringLiteral("تم تحديث سجل النواقص");
inline const QString kStatusChangedPrefix = QStringLiteral("تم تغيير الحالة إلى ");
inline const QString kShortageDuplicated = QStringLiteral("تم تكرار آخر سجل للمسوّاق");
inline const QString kShortageConverted = QStringLiteral("تم تحويل سجل النواقص إلى فاتورة شراء مبدئية");
inline const QString kShortagePdfPrefix = QStringLiteral("تم إنشاء PDF لسجل النواقص: ");
inline const QString kUserAdded = QStringLiteral("تمت إضافة المستخدم");
inline const QString kUserEdited = QStringLiteral("تم تعديل المستخدم");
inline const QString kMainSettingsSaved = QStringLiteral("تم حفظ الإعدادات الرئيسية");
inline const QString kExportedPrefix = QStringLiteral("تم تصدير التقرير: ");
inline const QString kUpdateCheckRunning = QStringLiteral("جاري فحص التحديثات الآن");
inline const QString kUpdateDownloadedPrefix = QStringLiteral("تم تنزيل تحديث ");
inline const QString kUpdateDownloadedSuffix = QStringLiteral(" وسيتم تثبيته تلقائيًا الآن.");
inline const QString kUpdateAutoInstallFailed = QStringLiteral("تم تنزيل التحديث لكن تعذر تشغيل المثبت تلقائيًا.");
inline const QString kInstallerStarted = QStringLiteral("تم تشغيل مثبت التحديث. أغلق البرنامج إذا طلب منك المثبت ذلك.");
inline const QString kInstallerFailed = QStringLiteral("تعذر تشغيل ملف التحديث.");
inline const QString kUpdateAlreadyTried = QStringLiteral("سبقت محاولة تثبيت هذا التحديث فلن يثبت تلقائيًا مرة أخرى. استخدم زر إعادة المحاولة في قسم التحديثات.");
inline const QString kNoUpdateFile = QStringLiteral("لا يوجد ملف تحديث جاهز للتثبيت. ابحث عن تحديث أولًا.");
inline const QString kPosScaleDefaultName = QStringLiteral("ميزان نقطة البيع");
inline const QString kPosScaleAdopted = QStringLiteral("تم اعتماد ميزان نقطة البيع وتشغيل الربط المباشر");
inline const QString kPosScaleLinked = QStringLiteral("تم ربط ميزان نقطة البيع بنجاح");
inline const QString kProbeOkPrefix = QStringLiteral("الاتصال حقيقي: وصلت قراءة ");
inline const QString kProbeOkSuffix = QStringLiteral(" كغم من الميزان");

// Ours: what a dialog shows when the store or a service fails (the error itself, often the
// database's English, goes to startup.log), and the same when its entry could not be written
// there (a full disk).
inline const QString kStoreFailed =
    QStringLiteral("تعذر إتمام العملية. تم تسجيل الخطأ في ملف startup.log، أعد المحاولة.");
inline const QString kStoreFailedNotLogged =
    QStringLiteral("تعذر إتمام العملية. تعذر تسجيل الخطأ في ملف startup.log، أعد المحاولة.");

// Ours: added to the wrong-password sentence when the store could not keep the count of wrong
// passwords (a full disk): the count and its wait hold until the program closes, not after.
// Made of the words of the store-failure sentences above and of the setup wizard's.
inline const QString kAttemptNotRecorded = QStringLiteral("تعذر حفظ المحاولة الخاطئة في قاعدة البيانات. تم تسجيل الخطأ في ملف startup.log.");
inline const QString kAttemptNotRecordedNotLogged = QStringLiteral("تعذر حفظ المحاولة الخاطئة في قاعدة البيانات. تعذر تسجيل الخطأ في ملف startup.log.");

// Refusals of an operation that the signed-in user has no right to.
inline const QString kNoRight = QStringLiteral("لا تملك الصلاحية لهذه العملية");
inline const QString kNoSellRight = QStringLiteral("البيع متوقف: لا تملك صلاحية البيع");

// Sign-in and the manager password check after too many wrong passwords in a row.
inline QString waitAfterWrongPasswords(qint64 seconds) {
  return QStringLiteral("محاولات خاطئة كثيرة. أعد المحاولة بعد %1 ثانية").arg(seconds);
}

}  // namespace controller_texts
