/*
 * Holds the Arabic texts of the shortage register, the shortage record dialog and the products and
 * categories panels as inline constants, so every file that includes this shares one definition of
 * each. Some are whole labels. Others are pieces meant to be joined: prefixes ending in a space or
 * a colon and space before a value, prefix and suffix pairs around a name, and separators placed
 * between values.
 */
#pragma once
// The texts of the catalog and daily-shortage panels and their dialogs, exactly as the shop
// sees them.
#include <QString>

namespace catalog_texts {

// The register of daily shortages and its add-purchase dialog.
inline const QString addPurchase = QStringLiteral("إضافة مشتريات");
// The register's title; addPurchase above is the text of its add-purchase action.
inline const QString shortageRegister = QStringLiteral("سجل النواقص اليومي");
// The four summary cards of the register. Their texts are nouns, while the chips below use shorter
// adjective forms.
inline const QString cardToday = QStringLiteral("نواقص اليوم");
inline const QString cardTomorrow = QStringLiteral("تجهيز الغد");
inline const QString cardReady = QStringLiteral("الجاهز");
inline const QString cardOverdue = QStringLiteral("المتأخر");
inline const QString searchHint = QStringLiteral("بحث باسم المسوّاق أو رقم الهاتف");
inline const QString refresh = QStringLiteral("تحديث");
// The filter chips. chipAll is the only one without a matching card, and chipCancelled has no card
// at all.
inline const QString chipAll = QStringLiteral("الكل");
inline const QString chipToday = QStringLiteral("اليوم");
// The same text as cardTomorrow, so the chip and the card read alike.
inline const QString chipTomorrow = QStringLiteral("تجهيز الغد");
inline const QString chipReady = QStringLiteral("جاهز");
// The same text as overduePill below.
inline const QString chipOverdue = QStringLiteral("متأخر");
inline const QString chipCancelled = QStringLiteral("ملغي");
// The headers of the register's four columns.
inline const QString columnRecord = QStringLiteral("السجل والعميل");
inline const QString columnItems = QStringLiteral("الأصناف");
inline const QString columnStatus = QStringLiteral("الحالة");
inline const QString columnActions = QStringLiteral("الإجراءات");
// Two different empty messages: noRecords for a register with nothing at all, noneInFilter when
// records exist but the chosen chip hides every one.
inline const QString noRecords = QStringLiteral("لا توجد نواقص مسجلة حتى الآن");
inline const QString noneInFilter = QStringLiteral("لا توجد سجلات ضمن هذا الفلتر");
inline const QString overduePill = QStringLiteral("متأخر");
// Two spaces on each side of a bullet. This is wider than detailSeparator's single spaces.
inline const QString numberPhoneSeparator = QStringLiteral("  •  ");
inline const QString noPhone = QStringLiteral("بدون هاتف");
// An Arabic comma followed by one space, for joining names into one line.
inline const QString namesSeparator = QStringLiteral("، ");
// Each pill prefix ends with a space, so a count or date appended to it reads apart from the word.
inline const QString itemsPillPrefix = QStringLiteral("الأصناف ");
inline const QString recordedPillPrefix = QStringLiteral("تسجيل ");
inline const QString requiredPillPrefix = QStringLiteral("تجهيز ");
inline const QString editTip = QStringLiteral("تعديل");
inline const QString duplicateTip = QStringLiteral("تكرار");
// Latin text, kept as the format's name rather than translated.
inline const QString pdfTip = QStringLiteral("PDF");
inline const QString convertTip = QStringLiteral("تحويل إلى فاتورة شراء");
// The same text as addPurchase, used as the purchase dialog's title.
inline const QString purchaseDialogTitle = QStringLiteral("إضافة مشتريات");
inline const QString purchaseProduct = QStringLiteral("المنتج");
// A generic supplier name.
inline const QString defaultSupplier = QStringLiteral("مورد");
inline const QString savePurchase = QStringLiteral("حفظ المشتريات");

// The shortage record dialog and its item rows.
inline const QString newRecordTitle = QStringLiteral("إضافة سجل نواقص يومي");
// The edit title, paired with newRecordTitle above for the same dialog.
inline const QString editRecordTitle = QStringLiteral("تعديل سجل النواقص");
inline const QString shopperLabel = QStringLiteral("اسم المسوّاق / العميل");
inline const QString phoneLabel = QStringLiteral("رقم الهاتف");
inline const QString statusLabel = QStringLiteral("الحالة");
// Both date prefixes end with a colon and a space, ready for the date to be appended.
inline const QString recordDatePrefix = QStringLiteral("تاريخ التسجيل: ");
inline const QString requiredDatePrefix = QStringLiteral("تاريخ التجهيز: ");
inline const QString notesLabel = QStringLiteral("ملاحظات عامة");
inline const QString itemsHeader = QStringLiteral("الأصناف المطلوبة");
inline const QString addItem = QStringLiteral("إضافة صنف");
inline const QString saveRecord = QStringLiteral("حفظ السجل");
// itemProduct and itemName are two different texts for the item row's product choice and its typed
// name.
inline const QString itemProduct = QStringLiteral("المادة");
// The label for typing an item's name by hand instead of choosing a product.
inline const QString freeName = QStringLiteral("كتابة يدوية");
inline const QString itemName = QStringLiteral("اسم المادة");
inline const QString itemUnit = QStringLiteral("الوحدة");
inline const QString itemQuantity = QStringLiteral("الكمية");
inline const QString itemQuality = QStringLiteral("الجودة");
// The four quality grades an item row can take.
inline const QString gradeOrdinary = QStringLiteral("عادي");
inline const QString gradeGood = QStringLiteral("جيد");
inline const QString gradeExcellent = QStringLiteral("ممتاز");
inline const QString gradeFirstSort = QStringLiteral("فرز أول");
inline const QString itemNote = QStringLiteral("ملاحظة");
// The tooltip of the button that removes one item row.
inline const QString removeItemTip = QStringLiteral("حذف الصنف");

// The products panel and its dialogs.
inline const QString manageCategories = QStringLiteral("إدارة الفئات");
inline const QString newProduct = QStringLiteral("منتج جديد");
inline const QString cardProductCount = QStringLiteral("عدد المنتجات");
inline const QString cardCategories = QStringLiteral("الفئات");
inline const QString cardLowestStock = QStringLiteral("أقل مخزون");
// A single dash, shown when there is no product to name.
inline const QString noProduct = QStringLiteral("-");
// A bullet with one space on each side, for joining details on one line.
inline const QString detailSeparator = QStringLiteral(" • ");
// The same text as deleteAction below: this one as a tooltip, that one as the confirming button's
// label.
inline const QString deleteTip = QStringLiteral("حذف");
inline const QString deleteProductTitle = QStringLiteral("حذف المنتج");
// deleteProductPrefix and deleteProductSuffix wrap the product's name into a question; the suffix
// begins with a space and ends with the Arabic question mark.
inline const QString deleteProductPrefix = QStringLiteral("هل تريد حذف ");
inline const QString deleteProductSuffix = QStringLiteral(" من قائمة المنتجات؟");
inline const QString addProductTitle = QStringLiteral("إضافة منتج");
inline const QString editProductTitle = QStringLiteral("تعديل منتج");
// The caption for choosing the product's picture.
inline const QString choosePicture = QStringLiteral("اختيار صورة المنتج");
inline const QString productName = QStringLiteral("اسم المنتج");
inline const QString productCategory = QStringLiteral("الفئة");
inline const QString productSaleType = QStringLiteral("نوع البيع");
inline const QString productSalePrice = QStringLiteral("سعر البيع");
// The product's stock, with the kilogram unit in the label itself.
inline const QString productStockKg = QStringLiteral("المخزون كغم");
// productBoxes and productBoxWeight go together: a number of boxes and the weight of one box.
inline const QString productBoxes = QStringLiteral("الصناديق");
inline const QString productBoxWeight = QStringLiteral("وزن الصندوق");
inline const QString productShelfLife = QStringLiteral("أيام الصلاحية");
inline const QString deleteAction = QStringLiteral("حذف");
inline const QString categoriesTitle = QStringLiteral("إدارة فئات المنتجات");
inline const QString newCategory = QStringLiteral("فئة جديدة");
inline const QString noCategories = QStringLiteral("لا توجد فئات منتجات");
// The label of the button that closes the categories dialog.
inline const QString close = QStringLiteral("إغلاق");
inline const QString deleteCategoryTitle = QStringLiteral("حذف الفئة");
// This prefix ends with a space before the category's name. Its suffix is only the Arabic question
// mark, with no space before it.
inline const QString deleteCategoryPrefix = QStringLiteral("هل تريد حذف فئة ");
inline const QString deleteCategorySuffix = QStringLiteral("؟");
inline const QString addCategoryTitle = QStringLiteral("إضافة فئة");
inline const QString editCategoryTitle = QStringLiteral("تعديل فئة");
// The name and colour labels of the add and edit category dialogs.
inline const QString categoryName = QStringLiteral("اسم الفئة");
inline const QString categoryColor = QStringLiteral("لون الفئة");
// A colour written as #rrggbb hex text, the form QColor reads from a string.
inline const QString defaultCategoryColor = QStringLiteral("#2f8a3a");

}  // namespace catalog_texts
