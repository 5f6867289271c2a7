#pragma once
// Fixed texts of the catalog and sale operations: refusal sentences shown to the user and notes
// written into rows. Byte-exact copies of the business texts; do not retype them.

namespace store_texts {

// The reserved category: never listed, changed, created or deleted.
inline constexpr char kAllCategoryName[] = "الكل";
inline constexpr char kEnterProductName[] = "أدخل اسم المنتج";
inline constexpr char kChooseProductCategory[] = "اختر فئة المنتج";
inline constexpr char kEnterValidSalePrice[] = "أدخل سعر بيع صحيح";
inline constexpr char kCheckEnteredNumbers[] = "تحقق من الأرقام المدخلة";
// A product without a picture.
inline constexpr char kDefaultImageToken[] = "🥬";
inline constexpr char kCheckPurchaseAndSalePrices[] = "تحقق من أسعار الشراء والبيع";
// Price-history reason of a quick price edit without one.
inline constexpr char kQuickEditReason[] = "تعديل سريع من نقطة البيع";
inline constexpr char kEnterCategoryName[] = "أدخل اسم الفئة";
inline constexpr char kAllCategoryReserved[] = "فئة الكل محجوزة للنظام";
inline constexpr char kCannotEditAllCategory[] = "لا يمكن تعديل فئة الكل";
inline constexpr char kCannotDeleteAllCategory[] = "لا يمكن حذف فئة الكل";
inline constexpr char kCategoryHasProducts[] = "لا يمكن حذف فئة مرتبطة بمنتجات. انقل المنتجات أولاً";
// Stock movement note of a delivery.
inline constexpr char kIncomingMovementNote[] = "وارد يومي";
// Stock movement note of a sale.
inline constexpr char kSaleMovementNote[] = "خصم تلقائي من المخزون عند البيع";

}  // namespace store_texts
