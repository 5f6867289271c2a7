#pragma once
// Sentences of the users, money, settings and shortage operations.
// Copied byte for byte from the business texts; never retype them.

namespace store_texts {

inline constexpr const char kShopperNameRequired[] = "اسم المسوّاق مطلوب";
inline constexpr const char kAddOneItem[] = "أضف صنفًا واحدًا على الأقل";
inline constexpr const char kCheckItemNameAndQuantity[] = "تحقق من اسم المادة والكمية";
inline constexpr const char kBoxesWholeNumbers[] = "الصندوق والكارتون يقبلان أرقامًا صحيحة فقط";
inline constexpr const char kRecordNotFound[] = "السجل غير موجود";
inline constexpr const char kConvertedFromShortagesNote[] = "تحويل من سجل النواقص ";
inline constexpr const char kEnterName[] = "أدخل اسم المستخدم";
inline constexpr const char kEnterUsername[] = "أدخل اسم الدخول";
inline constexpr const char kChooseRole[] = "اختر الدور";
inline constexpr const char kEnterPassword[] = "أدخل كلمة المرور";
inline constexpr const char kUsernameTaken[] = "اسم الدخول مستخدم لمستخدم آخر، اختر اسم دخول مختلفًا";
inline constexpr const char kLastUserManager[] = "لا يمكن الحفظ: يجب أن يبقى مستخدم فعال واحد على الأقل يملك صلاحيتي إدارة المستخدمين والصلاحيات";
// Our own sentence, in the words of the one above: the last super administrator stays one.
inline constexpr const char kLastSuperAdmin[] = "لا يمكن الحفظ: يجب أن يبقى مستخدم فعال واحد على الأقل بدور Super Admin";
inline constexpr const char kTargetHasMoreRights[] = "لا يمكنك تعديل مستخدم يملك صلاحيات لا تملكها";
inline constexpr const char kGrantNotHeld[] = "لا يمكنك منح صلاحيات لا تملكها";
inline constexpr const char kOnlySuperAdmin[] = "لا يُنشئ مستخدمًا بدور Super Admin أو يعدّله إلا مستخدم بدور Super Admin";
inline constexpr const char kAmountAboveZero[] = "المبلغ يجب أن يكون أكبر من صفر";
inline constexpr const char kBadEntryType[] = "نوع الحركة غير صحيح";
// Our own sentence: a payment above what the customer owes; the balance and the currency sign
// follow it.
inline constexpr const char kPaymentAboveBalance[] = "المبلغ أكبر من رصيد العميل، ورصيده ";
inline constexpr const char kCurrencySign[] = "د.ع";
// Our own sentence: a customer is saved only with a name.
inline constexpr const char kEnterCustomerName[] = "أدخل اسم العميل";

}  // namespace store_texts
