/*
 * The fixed texts of the selling screen and its login, help and held-invoice views, kept as named
 * string constants that the widgets read by name. Each is an inline variable, so every file that
 * includes this header shares one instance rather than a copy per file. QStringLiteral builds each
 * value at compile time from UTF-16 data, so no text conversion runs when the program starts. The
 * texts appear in this file in the order of the areas that show them: navigation, first-run help,
 * badges, login, quick actions, the scale panel, the cart and its commands, held invoices, and the
 * product lists.
 */
#pragma once
// The texts of the selling screen, exactly as the shop sees them.
#include <QString>

namespace pos_texts {

// The navigation entries. navExit is the last entry and the only one that leaves the screen
// instead of opening a section.
inline const QString navHome = QStringLiteral("الرئيسية");
inline const QString navProducts = QStringLiteral("المنتجات");
inline const QString navSales = QStringLiteral("المبيعات");
inline const QString navPurchases = QStringLiteral("المشتريات");
inline const QString navExpenses = QStringLiteral("المصروفات");
inline const QString navInventory = QStringLiteral("المخزون");
inline const QString navCustomers = QStringLiteral("العملاء");
inline const QString navReports = QStringLiteral("التقارير");
inline const QString navSettings = QStringLiteral("الإعدادات");
inline const QString navExit = QStringLiteral("خروج");
inline const QString helpTitle = QStringLiteral("شرح أول تشغيل");
inline const QString helpSaleTitle = QStringLiteral("بيع سريع");
inline const QString helpSaleText = QStringLiteral("اختر المنتج وسيحسب النظام الوزن والسعر مباشرة.");
inline const QString helpScaleTitle = QStringLiteral("الميزان");
inline const QString helpScaleText = QStringLiteral("يمكن إدخال الوزن يدوياً أو استخدام قراءة الميزان.");
inline const QString helpInvoicesTitle = QStringLiteral("الفواتير");
inline const QString helpInvoicesText = QStringLiteral("احفظ أو اطبع الفاتورة من أزرار لوحة البيع.");
inline const QString helpDebtTitle = QStringLiteral("الدين");
inline const QString helpDebtText = QStringLiteral("سجل العملاء والديون من قسم العملاء.");
inline const QString helpStockTitle = QStringLiteral("المخزون");
inline const QString helpStockText = QStringLiteral("تابع الوارد والصناديق والكيلو من قسم المخزون.");
inline const QString helpReportsTitle = QStringLiteral("التقارير");
inline const QString helpReportsText = QStringLiteral("راقب المبيعات وصافي الربح والتصدير.");
inline const QString helpStart = QStringLiteral("ابدأ العمل");
// The short badge words shown with the help, one per feature area.
inline const QString badgeWeight = QStringLiteral("بيع بالوزن");
inline const QString badgeStock = QStringLiteral("مخزون");
inline const QString badgeInvoices = QStringLiteral("فواتير");
inline const QString badgeReports = QStringLiteral("تقارير");
// The login form: a title and subtitle, field labels with their placeholder prompts, the button,
// and the message shown after rejected credentials.
inline const QString loginTitle = QStringLiteral("تسجيل الدخول");
inline const QString loginSubtitle = QStringLiteral("لوحة إدارة محل الخضار");
inline const QString userNameLabel = QStringLiteral("اسم المستخدم");
inline const QString passwordLabel = QStringLiteral("كلمة المرور");
inline const QString loginButton = QStringLiteral("دخول");
inline const QString enterUserName = QStringLiteral("أدخل اسم المستخدم");
inline const QString enterPassword = QStringLiteral("أدخل كلمة المرور");
// Shown only when the stored user and password did not match. A read failure uses one of the two
// storeUnreadable texts below instead, so the user is not told their password is wrong when it is
// not.
inline const QString loginFailed = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة");
// Ours: sign-in failed because the database could not be read, not because of the password.
inline const QString storeUnreadable =
    QStringLiteral("تعذر قراءة قاعدة البيانات. أعد المحاولة، وإن تكرر الخطأ راجع ملف startup.log.");
// The same when the error could not be written to startup.log (a full disk).
inline const QString storeUnreadableNotLogged = QStringLiteral("تعذر قراءة قاعدة البيانات. أعد المحاولة.");
// The quick-action entries and the back button of the quick-sale page, which uses
// quickSalePageTitle as its heading.
inline const QString quickSale = QStringLiteral("نقطة بيع سريعة");
inline const QString quickEdit = QStringLiteral("تعديل سريع");
inline const QString quickCustomer = QStringLiteral("عميل سريع");
inline const QString quickPurchases = QStringLiteral("مشتريات سريعة");
inline const QString quickExpenses = QStringLiteral("صرفيات سريعة");
inline const QString manualIncome = QStringLiteral("وارد يدوي");
inline const QString dailyShortages = QStringLiteral("نواقص يومية");
inline const QString back = QStringLiteral("العودة");
inline const QString quickSalePageTitle = QStringLiteral("نقطة البيع السريعة");
inline const QString dailyIncome = QStringLiteral("وارد يومي");
// linkConnected and scaleLinkUp hold the same text, but they are separate constants so the general
// link state and the scale state can be worded apart later.
inline const QString linkConnected = QStringLiteral("متصل");
inline const QString linkDisconnected = QStringLiteral("منفصل");
inline const QString noUser = QStringLiteral("مستخدم");
inline const QString cashierRole = QStringLiteral("كاشير");
inline const QString addProduct = QStringLiteral("إضافة منتج");
// The scale panel: whether its reading is stable or still settling, its link state, and the label
// and unit beside the weight.
inline const QString scaleStable = QStringLiteral("مستقر");
inline const QString scaleWaiting = QStringLiteral("انتظار");
inline const QString scaleLinkUp = QStringLiteral("متصل");
inline const QString scaleDisconnected = QStringLiteral("غير متصل");
inline const QString currentWeight = QStringLiteral("الوزن الحالي");
inline const QString kg = QStringLiteral("كغم");
inline const QString lastPrice = QStringLiteral("آخر سعر");
inline const QString value = QStringLiteral("القيمة");
// The dialog for typing a weight by hand: a title, a field label in kilograms, and its two
// buttons.
inline const QString manualWeightTitle = QStringLiteral("إدخال الوزن يدوياً");
inline const QString manualWeightLabel = QStringLiteral("الوزن كغم");
inline const QString cancel = QStringLiteral("إلغاء");
inline const QString approve = QStringLiteral("اعتماد");
inline const QString barcodeHint = QStringLiteral("بحث باركود الميزان أو المنتج");
// The cart table's column headers, in column order, and the text that replaces the table when the
// cart holds no lines.
inline const QString colName = QStringLiteral("اسم المادة");
inline const QString colQuantity = QStringLiteral("الكمية");
inline const QString colPrice = QStringLiteral("السعر");
inline const QString colTotal = QStringLiteral("الإجمالي");
inline const QString emptyCart = QStringLiteral("السلة فارغة");
inline const QString deleteLine = QStringLiteral("حذف");
// The totals block, followed by the sale commands and the choices made when a sale is confirmed.
inline const QString totalDue = QStringLiteral("الإجمالي المستحق");
inline const QString beforeDiscount = QStringLiteral("طبق الخصم");
inline const QString discount = QStringLiteral("الخصم");
inline const QString items = QStringLiteral("الأصناف");
inline const QString completeSale = QStringLiteral("إتمام البيع");
inline const QString cancelCart = QStringLiteral("إلغاء السلة");
inline const QString holdInvoice = QStringLiteral("تعليق الفاتورة");
inline const QString heldInvoices = QStringLiteral("الفواتير المعلقة");
inline const QString confirm = QStringLiteral("تأكيد");
inline const QString cash = QStringLiteral("نقد");
inline const QString debt = QStringLiteral("دين");
inline const QString customer = QStringLiteral("العميل");
// The list of held invoices: its empty state, and the buttons to delete an entry and to close the
// list.
inline const QString noHeldInvoices = QStringLiteral("لا توجد فواتير معلقة");
// Between a held invoice's count of lines (countedText) and its total.
inline const QString heldSummarySeparator = QStringLiteral(" - ");
inline const QString deleteHeld = QStringLiteral("حذف المعلقة");
inline const QString close = QStringLiteral("إغلاق");
// The category filter entry that shows every product, with no category selected.
inline const QString allCategories = QStringLiteral("الكل");
inline const QString add = QStringLiteral("إضافة");
inline const QString price = QStringLiteral("سعر");
inline const QString quickProductsTitle = QStringLiteral("المنتجات السريعة");
inline const QString productsTitle = QStringLiteral("المنتجات");
// The suffix begins with a space so that it can be appended directly to a product count.
inline const QString productsSuffix = QStringLiteral(" منتج");

}  // namespace pos_texts
