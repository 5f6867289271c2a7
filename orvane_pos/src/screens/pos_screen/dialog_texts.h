/*
 * Shop-facing texts of the price, price-list, cash and quick dialogs, kept as C++17 inline
 * variables: each name is one QString object shared by every file that includes this header, built
 * from a compile-time literal during static start-up. Editing a text here changes it everywhere
 * the name is used, since nothing wraps these strings in a translation call.
 */
#pragma once
// The texts of the price dialogs, the price list and the quick dialogs of the selling screen,
// exactly as the shop sees them.
#include <QString>

namespace dialog_texts {

// The manager-password dialog.
inline const QString priceAccessTitle = QStringLiteral("كلمة مرور تعديل الأسعار");
// Button and refusal texts of the manager-password dialog.
inline const QString open = QStringLiteral("فتح");
inline const QString wrongPassword = QStringLiteral("كلمة المرور غير صحيحة");
// Followed by the product's name.
inline const QString linePriceTitlePrefix = QStringLiteral("تعديل سعر ");
// Field labels and button of the dialog titled by linePriceTitlePrefix.
inline const QString newPrice = QStringLiteral("السعر الجديد");
inline const QString priceReason = QStringLiteral("سبب التعديل");
inline const QString save = QStringLiteral("حفظ");
// Followed by the product's name.
inline const QString quickPriceTitlePrefix = QStringLiteral("سعر سريع - ");
// Field labels and button of the dialog titled by quickPriceTitlePrefix.
inline const QString priceForThisSale = QStringLiteral("السعر لهذا البيع");
inline const QString quickPriceReason = QStringLiteral("سبب تعديل السعر");
inline const QString savePriceAndAdd = QStringLiteral("حفظ السعر وإضافة");
// Title, search field, the two price columns and the text shown in place of the save action of the
// price list.
inline const QString priceListTitle = QStringLiteral("تعديل أسعار المنتجات");
inline const QString searchProduct = QStringLiteral("بحث عن منتج");
inline const QString purchasePrice = QStringLiteral("سعر الشراء");
inline const QString salePrice = QStringLiteral("سعر البيع");
inline const QString saving = QStringLiteral("حفظ...");
// Title and the three parts of the cash entries view.
inline const QString cashEntriesTitle = QStringLiteral("الوارد والصرفيات");
inline const QString income = QStringLiteral("الوارد");
inline const QString expenses = QStringLiteral("الصرفيات");
inline const QString cashNotes = QStringLiteral("الملاحظات");
// Texts of the quick-expense dialog; defaultExpenseCategory is the category offered before the
// cashier picks one.
inline const QString quickExpenseTitle = QStringLiteral("إضافة مصروف سريع");
inline const QString expenseCategory = QStringLiteral("التصنيف");
inline const QString defaultExpenseCategory = QStringLiteral("عمال");
inline const QString amount = QStringLiteral("المبلغ");
inline const QString notes = QStringLiteral("ملاحظات");
inline const QString saveExpense = QStringLiteral("حفظ المصروف");
// Texts of the quick-purchase dialog, whose weight label is in kilograms.
inline const QString quickIncomingTitle = QStringLiteral("إضافة مشتريات سريعة");
inline const QString product = QStringLiteral("المنتج");
inline const QString boxCount = QStringLiteral("عدد الصناديق");
inline const QString boxWeight = QStringLiteral("وزن الصندوق كغم");
inline const QString supplierOrNote = QStringLiteral("المورد / الملاحظة");
// What a quick purchase is filed under.
inline const QString defaultSupplier = QStringLiteral("مشتريات سريعة");
inline const QString saveIncoming = QStringLiteral("حفظ المشتريات");
// Texts of the quick-customer dialog.
inline const QString quickCustomerTitle = QStringLiteral("إضافة عميل سريع");
inline const QString name = QStringLiteral("الاسم");
inline const QString phone = QStringLiteral("الهاتف");
inline const QString address = QStringLiteral("العنوان");
inline const QString debtLimit = QStringLiteral("حد الدين");
inline const QString saveCustomer = QStringLiteral("حفظ العميل");
// Texts of the quick-shortage dialog.
inline const QString quickShortageTitle = QStringLiteral("نواقص يومية سريعة");
inline const QString shopperName = QStringLiteral("اسم المسوّاق / العميل");
inline const QString phoneNumber = QStringLiteral("رقم الهاتف");
inline const QString item = QStringLiteral("المادة");
inline const QString itemName = QStringLiteral("اسم المادة");
// The item is a name typed by hand.
inline const QString manualEntry = QStringLiteral("كتابة يدوية");
inline const QString unit = QStringLiteral("الوحدة");
inline const QString quantity = QStringLiteral("الكمية");
inline const QString quality = QStringLiteral("الجودة");
// The four quality grades, in the order they appear here.
inline const QString gradeOrdinary = QStringLiteral("عادي");
inline const QString gradeGood = QStringLiteral("جيد");
inline const QString gradeExcellent = QStringLiteral("ممتاز");
inline const QString gradeFirstSort = QStringLiteral("فرز أول");
// Followed by the day.
inline const QString preparationDatePrefix = QStringLiteral("تاريخ التجهيز: ");
// The per-item note, the note of the whole list and the save button.
inline const QString itemNote = QStringLiteral("ملاحظة الصنف");
inline const QString generalNotes = QStringLiteral("ملاحظات عامة");
inline const QString saveShortages = QStringLiteral("حفظ النواقص");

}  // namespace dialog_texts
