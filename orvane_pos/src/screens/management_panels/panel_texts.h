/*
 * Holds every fixed text the back-office panels show, as named constants that the panel and dialog
 * code read instead of writing strings inline. Each one is an inline const QString built with
 * QStringLiteral, so all translation units that include this header share one definition. The
 * names group the texts by use: panel titles, the sales summary, table column headers, action
 * buttons, customer and debt forms, stock and purchase forms, report figures and expense
 * categories. Spaces inside a text are part of it and are kept as written.
 */
#pragma once
// The texts of the back-office panels, exactly as the shop sees them.
#include <QString>

namespace panel_texts {

// Titles of the back-office panels, one per panel.
inline const QString customersTitle = QStringLiteral("العملاء والديون");
inline const QString salesTitle = QStringLiteral("المبيعات اليومية");
inline const QString purchasesTitle = QStringLiteral("المشتريات وسجل النواقص اليومي");
inline const QString productsTitle = QStringLiteral("إدارة المنتجات");
inline const QString expensesTitle = QStringLiteral("المصروفات");
inline const QString inventoryTitle = QStringLiteral("المخزون بالصناديق والكيلو");
inline const QString reportsTitle = QStringLiteral("التقارير وصافي الربح");
inline const QString settingsTitle = QStringLiteral("الإعدادات");
// Captions of the daily sales summary figures.
inline const QString invoiceCount = QStringLiteral("عدد الفواتير");
inline const QString salesTotal = QStringLiteral("إجمالي البيع");
inline const QString cashSales = QStringLiteral("النقد");
inline const QString creditSales = QStringLiteral("الدين");
// Column headers of the invoice table; the col prefix marks table headers throughout the header.
inline const QString colInvoice = QStringLiteral("الفاتورة");
inline const QString colTotal = QStringLiteral("الإجمالي");
inline const QString colType = QStringLiteral("النوع");
inline const QString colCashier = QStringLiteral("الكاشير");
inline const QString colTime = QStringLiteral("الوقت");
// Short labels for one invoice's payment kind, next to the longer figure captions above.
inline const QString debt = QStringLiteral("دين");
inline const QString cash = QStringLiteral("نقد");
inline const QString cancel = QStringLiteral("إلغاء");
inline const QString save = QStringLiteral("حفظ");
inline const QString saveStock = QStringLiteral("حفظ المخزون");
inline const QString recordPayment = QStringLiteral("تسجيل التسديد");
inline const QString newCustomer = QStringLiteral("عميل جديد");
inline const QString totalDebts = QStringLiteral("إجمالي الديون");
inline const QString customerCount = QStringLiteral("عدد العملاء");
inline const QString limitAlerts = QStringLiteral("تنبيهات الحد");
// Goes between a customer's phone and address on one line; it has two spaces on each side of the
// bullet.
inline const QString phoneAddressSeparator = QStringLiteral("  •  ");
inline const QString pay = QStringLiteral("تسديد");
inline const QString whatsappReminder = QStringLiteral("تذكير WhatsApp");
inline const QString addCustomerTitle = QStringLiteral("إضافة عميل");
inline const QString name = QStringLiteral("الاسم");
inline const QString phone = QStringLiteral("الهاتف");
inline const QString address = QStringLiteral("العنوان");
inline const QString debtLimit = QStringLiteral("حد الدين");
// Ends in a space, so a customer name appended right after it reads as separate words in the
// payment dialog title.
inline const QString payDebtTitlePrefix = QStringLiteral("تسديد دين ");
inline const QString amount = QStringLiteral("المبلغ");
inline const QString addStock = QStringLiteral("إضافة مخزون");
inline const QString activeProducts = QStringLiteral("منتجات فعالة");
inline const QString lowestStock = QStringLiteral("أقل مخزون");
// A single dash, shown where a figure has no value, such as a lowest-stock product when none is
// listed.
inline const QString none = QStringLiteral("-");
inline const QString wasteToday = QStringLiteral("التالف اليوم");
inline const QString colProduct = QStringLiteral("المنتج");
inline const QString colKg = QStringLiteral("كغم");
inline const QString colBoxes = QStringLiteral("صناديق");
inline const QString colBoxWeight = QStringLiteral("وزن الصندوق");
inline const QString boxes = QStringLiteral("عدد الصناديق");
inline const QString boxWeightKg = QStringLiteral("وزن الصندوق كغم");
inline const QString purchasePrice = QStringLiteral("سعر الشراء");
inline const QString supplier = QStringLiteral("المورد");
inline const QString dailySupplier = QStringLiteral("مورد يومي");
// Kept in Latin script, like the WhatsApp reminder label above.
inline const QString excel = QStringLiteral("Excel");
inline const QString expenseAction = QStringLiteral("مصروف");
inline const QString salesTotalReport = QStringLiteral("إجمالي المبيعات");
inline const QString manualIncome = QStringLiteral("الوارد اليدوي");
inline const QString discounts = QStringLiteral("الخصومات");
inline const QString expensesFigure = QStringLiteral("المصاريف");
inline const QString netProfit = QStringLiteral("صافي الربح");
inline const QString dailyTotal = QStringLiteral("المجموع اليومي");
inline const QString pendingSync = QStringLiteral("المزامنة المؤجلة");
inline const QString latestOperations = QStringLiteral("آخر العمليات");
// Has one space on each side of the bullet; it joins a user and a time in the operations list.
inline const QString userTimeSeparator = QStringLiteral(" • ");
inline const QString addExpense = QStringLiteral("إضافة مصروف");
inline const QString expensesToday = QStringLiteral("مصروفات اليوم");
inline const QString readyCategories = QStringLiteral("تصنيفات جاهزة");
// The ready-made expense categories, offered as quick choices in the expense form.
inline const QString catRent = QStringLiteral("إيجار");
inline const QString catElectricity = QStringLiteral("كهرباء");
inline const QString catWorkers = QStringLiteral("عمال");
inline const QString catTransport = QStringLiteral("نقل");
inline const QString catFuel = QStringLiteral("وقود");
inline const QString catMaintenance = QStringLiteral("صيانة");
inline const QString catOther = QStringLiteral("أخرى");
// A note in the expenses panel telling where recent expense operations can be seen.
inline const QString expensesNote = QStringLiteral("آخر عمليات المصروفات تظهر ضمن سجل العمليات والتقارير اليومية.");
inline const QString category = QStringLiteral("التصنيف");
inline const QString notes = QStringLiteral("ملاحظات");
inline const QString saveExpense = QStringLiteral("حفظ المصروف");

}  // namespace panel_texts
