/*
 * Holds every text of the settings panel as shared constants, grouped by where they appear: the
 * section menu, program settings and printers, updates and their outcomes, user management and the
 * user dialog, and the scale link status and fields. Several are fragments that code joins to
 * other text. Some begin with a space or end with a colon and a space for that reason, so changing
 * their edges changes the joined result.
 */
#pragma once
// The texts of the settings panel, its users section and the scale link panel.
// Copied byte for byte from the business texts; never retype them.
#include <QString>

namespace settings_texts {

// Section menu titles, each followed by the subtitle shown under it on its tile.
inline const QString scaleSection = QStringLiteral("إعدادات الميزان");
inline const QString scaleSectionSubtitle = QStringLiteral("IP، COM، المزامنة مع الميزان");
inline const QString programSection = QStringLiteral("إعدادات البرنامج");
inline const QString programSectionSubtitle = QStringLiteral("بيانات العلوة والطابعات");
inline const QString usersSection = QStringLiteral("إعدادات المستخدمين");
inline const QString usersSectionSubtitle = QStringLiteral("المستخدمون والصلاحيات");
inline const QString updatesSection = QStringLiteral("البحث عن تحديث");
inline const QString updatesSectionSubtitle = QStringLiteral("فحص وتنزيل آخر إصدار");
// Texts of the program settings section: the market's name and phone, and the printer choice and
// list.
inline const QString saveProgramSettings = QStringLiteral("حفظ إعدادات البرنامج");
inline const QString chooseSection = QStringLiteral("اختر قسم الإعدادات");
inline const QString marketName = QStringLiteral("اسم العلوة أو المتجر");
inline const QString phone = QStringLiteral("رقم الهاتف");
inline const QString choosePrinter = QStringLiteral("اختيار طابعة");
inline const QString refreshPrinters = QStringLiteral("تحديث الطابعات");
inline const QString addPrinterManually = QStringLiteral("إضافة طابعة يدويًا");
inline const QString add = QStringLiteral("إضافة");
inline const QString addedPrinters = QStringLiteral("الطابعات المضافة");
inline const QString noPrinterAdded = QStringLiteral("لم تتم إضافة طابعة");
// Begins with a space and a dash because it is appended to a printer's name.
inline const QString defaultPrinterSuffix = QStringLiteral(" - افتراضي");
inline const QString updatesNote = QStringLiteral("سيتم نشر التحديث القادم كتنصيب كامل حتى يفتح البرنامج عند العملاء بدون مشكلة ملفات ناقصة.");
inline const QString programUpdates = QStringLiteral("تحديثات البرنامج");
inline const QString versionText = QStringLiteral("الإصدار 1.0.40");
inline const QString updatesIntro = QStringLiteral("يتم فحص التحديثات تلقائيًا عند توفر الإنترنت، ويمكنك البحث يدويًا من زر أعلى الإعدادات أو من هنا.");
// Ends with a colon and a space so that the downloaded update's detail follows it directly.
inline const QString updateDownloadedPrefix = QStringLiteral("تم تنزيل التحديث وسيبدأ التثبيت تلقائيًا: ");
inline const QString checkingForUpdate = QStringLiteral("جاري البحث عن تحديث");
// The last update tried on this installation and how it ended.
inline const QString lastUpdatePrefix = QStringLiteral("آخر تحديث ");
// How the last update attempt ended, for the line that starts with lastUpdatePrefix.
inline const QString updateApplied = QStringLiteral("تم تطبيقه بنجاح");
inline const QString updateStarted = QStringLiteral("تم تشغيل مثبته");
inline const QString updateUnfinished = QStringLiteral("لم يكتمل تطبيقه");
// Ends with a colon and a space; one of the reasons below follows it.
inline const QString updateNotApplied = QStringLiteral("لم يطبق: ");
// Reasons an update was not applied, each a complete clause placed after updateNotApplied.
inline const QString whyStillRunning = QStringLiteral("بقي البرنامج يعمل فلم تستبدل ملفاته");
inline const QString whyStagingMissing = QStringLiteral("ملفات التحديث المجهزة غير موجودة");
inline const QString whyBackupFailed = QStringLiteral("تعذر حفظ نسخة احتياطية من الملفات");
inline const QString whyReplaceFailed = QStringLiteral("تعذر استبدال الملفات فأعيدت الملفات السابقة");
inline const QString whyArchiveRefused = QStringLiteral("ملف التحديث تالف أو غير آمن فحذف");
// Ours: a download whose publisher signature failed.
inline const QString whyUnverified = QStringLiteral("لم يجتز ملف التحديث التحقق من توقيع الناشر فحذف");
// Ours: a download whose name leaves no room for its signature file beside it.
inline const QString whyNameTooLong = QStringLiteral("اسم ملف التحديث أطول مما يقبله نظام الملفات فحذف");
inline const QString whyStartFailed = QStringLiteral("تعذر بدء التثبيت");
inline const QString retryUpdate = QStringLiteral("إعادة المحاولة");
inline const QString runInstallerManually = QStringLiteral("تشغيل المثبت يدويًا");
// Texts of the users section and of the user dialog.
inline const QString manageUsersHeading = QStringLiteral("إدارة المستخدمين والصلاحيات");
inline const QString refresh = QStringLiteral("تحديث");
inline const QString newUser = QStringLiteral("مستخدم جديد");
// A dash with a space on each side, joining the parts of a user's grey card line.
inline const QString separator = QStringLiteral(" - ");
// Begins with a space because it follows the count of the user's own permissions.
inline const QString extraPermissionsSuffix = QStringLiteral(" صلاحية إضافية");
inline const QString edit = QStringLiteral("تعديل");
inline const QString addUserTitle = QStringLiteral("إضافة مستخدم");
inline const QString editUserTitle = QStringLiteral("تعديل مستخدم");
inline const QString employeeName = QStringLiteral("اسم الموظف");
inline const QString loginName = QStringLiteral("اسم الدخول");
inline const QString password = QStringLiteral("كلمة المرور");
inline const QString newPasswordOptional = QStringLiteral("كلمة المرور الجديدة - اختياري");
inline const QString role = QStringLiteral("الدور");
inline const QString userActive = QStringLiteral("المستخدم فعال");
inline const QString directPermissionsHeading = QStringLiteral("صلاحيات إضافية مباشرة");
// Scale connection states, from connected with a reading down to not connected.
inline const QString connectedReady = QStringLiteral("متصل وجاهز");
inline const QString connectedWaitingStable = QStringLiteral("متصل - بانتظار وزن ثابت");
inline const QString networkUpNoReading = QStringLiteral("الشبكة متصلة - لا توجد قراءة وزن");
inline const QString serialUpNoReading = QStringLiteral("المنفذ التسلسلي متصل - لا توجد قراءة وزن");
inline const QString notConnected = QStringLiteral("غير متصل");
inline const QString enterScaleIpHint = QStringLiteral("أدخل عنوان IP الميزان ثم اضغط اعتماد لتفعيل القراءة المباشرة.");
inline const QString currentWeight = QStringLiteral("الوزن الحالي");
// Begins with a space because it is appended to a weight figure.
inline const QString kgSuffix = QStringLiteral(" كغم");
inline const QString scaleIpLabel = QStringLiteral("عنوان IP الميزان");
inline const QString scaleCodeLabel = QStringLiteral("رمز الميزان");
// Ours: the kind of scale link and the fields of a serial or network scale.
inline const QString scaleKindLabel = QStringLiteral("نوع ربط الميزان");
inline const QString scaleKindBridge = QStringLiteral("ميزان ملصقات Kalvor عبر برنامج الربط");
inline const QString scaleKindSerial = QStringLiteral("ميزان على منفذ تسلسلي COM");
inline const QString scaleKindNetwork = QStringLiteral("ميزان شبكة TCP");
inline const QString scalePortLabel = QStringLiteral("منفذ الميزان COM");
inline const QString scaleNetworkLabel = QStringLiteral("عنوان ميزان الشبكة IP:المنفذ");
inline const QString scaleBaudLabel = QStringLiteral("سرعة المنفذ (باود)");
// Actions of the scale link panel: a test reading, then approving the link for the point of sale.
inline const QString testRealReading = QStringLiteral("اختبار قراءة حقيقية");
inline const QString approveAndLink = QStringLiteral("اعتماد وربط بنقطة البيع");

}  // namespace settings_texts
