// Built-in data of a new database: roles, permissions, grants, categories, settings, feature
// flags and the 64-product catalog. Generated once from the business tables; the Arabic texts
// are byte-exact copies, so do not retype them by hand.
#include "app_database/builtin_catalog.h"

namespace builtin_catalog {

// Seven roles, each keyed by the name stored in the database and paired with the text shown for
// it. The keys must stay unique because they identify the role, while the display text can change
// freely. The cashier's permissions are listed in kCashierGrants below, and the header notes that
// purchasing is also given the shortage-register permissions.
const std::vector<NamedRow> kRoles = {
    {"super_admin", "Super Admin"},
    {"manager", "مدير"},
    {"cashier", "كاشير"},
    {"inventory", "مخزون"},
    {"purchasing", "مشتريات"},
    {"accountant", "محاسب"},
    {"reports", "موظف تقارير"},
};

// Twenty-eight permissions: twenty-one general ones, then the seven whose keys begin with
// kShortagePermissionPrefix. A prefix match on that text picks exactly those seven. Any new key
// written with the same prefix would be picked up with them, and a shortage permission spelled
// without the trailing dot would not. The shortage keys add a dotted action after the prefix, for
// example daily_shortages.convert_to_purchase.
const std::vector<NamedRow> kPermissions = {
    {"sell", "البيع"},
    {"edit_price", "تعديل السعر"},
    {"delete_invoice", "حذف فاتورة"},
    {"cancel_invoice", "إلغاء فاتورة"},
    {"hold_invoice", "إيقاف مؤقت"},
    {"scan_barcode", "قراءة باركود"},
    {"manage_products", "إدارة المنتجات"},
    {"manage_inventory", "إدارة المخزون"},
    {"manage_customers", "إدارة العملاء"},
    {"manage_debts", "إدارة الديون"},
    {"view_basic_reports", "تقارير أساسية"},
    {"view_advanced_reports", "تقارير متقدمة"},
    {"export_reports", "تصدير التقارير"},
    {"print_invoice", "طباعة الفواتير"},
    {"manage_expenses", "إدارة المصاريف"},
    {"manage_settings", "الإعدادات"},
    {"manage_users", "المستخدمون"},
    {"manage_roles", "الصلاحيات"},
    {"manage_backups", "النسخ الاحتياطي"},
    {"manage_sync", "المزامنة"},
    {"manage_whatsapp", "WhatsApp"},
    {"daily_shortages.view", "عرض سجل النواقص"},
    {"daily_shortages.create", "إنشاء سجل نواقص"},
    {"daily_shortages.update", "تعديل سجل النواقص"},
    {"daily_shortages.delete", "إلغاء سجل النواقص"},
    {"daily_shortages.change_status", "تغيير حالة النواقص"},
    {"daily_shortages.convert_to_purchase", "تحويل النواقص إلى مشتريات"},
    {"daily_shortages.print", "طباعة سجل النواقص"},
};

// Seven permission keys given to the cashier role. They are plain strings with no compile-time
// link to kPermissions, so each must match a key there character for character, as every one does
// here. The cashier can sell, hold, scan, print, work with customers and debts, and see basic
// reports. The role gets none of edit_price, delete_invoice or cancel_invoice, and no manage_* key
// beyond customers and debts.
const std::vector<const char*> kCashierGrants = {
    "sell",
    "hold_invoice",
    "scan_barcode",
    "manage_customers",
    "manage_debts",
    "print_invoice",
    "view_basic_reports",
};

// Five categories, each given as key, display name, icon name and colour. Position is the sort
// order, so all comes first and other last. Every categoryKey in kProducts must equal one of these
// keys; the products use vegetables, fruits and greens, so all and other start empty. The colour
// #2f8a3a is shared by all and vegetables and is also the fallback that saveProductCategory writes
// when no colour is given.
const std::vector<CategoryRow> kCategories = {
    {"all", "الكل", "apps", "#2f8a3a"},
    {"vegetables", "خضار", "eco", "#2f8a3a"},
    {"fruits", "فواكه", "nutrition", "#f59e0b"},
    {"greens", "ورقيات", "grass", "#46a244"},
    {"other", "أخرى", "inventory", "#64748b"},
};

// Initial settings as key and text value. Every value is text, booleans included: setup_completed
// starts as the string false, not a number. owner_name and printer_name start as empty strings,
// and scale_port names a serial port.
const std::vector<NamedRow> kSettings = {
    {"market_name", "علوة خضار سلبار"},
    {"owner_name", ""},
    {"phone", "07700000000"},
    {"address", "بغداد - العراق"},
    {"currency", "د.ع"},
    {"printer_name", ""},
    {"scale_port", "COM1"},
    {"theme_mode", "light"},
    {"setup_completed", "false"},
};

// Twelve feature flags, each given as key and display name. The rows carry no on or off state,
// only the key and the name shown beside it.
const std::vector<NamedRow> kFeatureFlags = {
    {"debts", "نظام الديون"},
    {"whatsapp", "WhatsApp"},
    {"mobile_app", "تطبيق الموبايل"},
    {"advanced_inventory", "المخزون المتقدم"},
    {"expiry_waste", "الصلاحية والتالف"},
    {"discounts", "الخصومات"},
    {"price_editing", "تعديل السعر"},
    {"advanced_reports", "التقارير المتقدمة"},
    {"sync", "المزامنة"},
    {"multi_pos", "تعدد نقاط البيع"},
    {"cloud_backup", "نسخ احتياطي سحابي"},
    {"ai_ready", "جاهزية الذكاء الاصطناعي"},
};

// The 64 products in catalog order: 25 vegetables, 25 fruits and 14 greens, grouped by category.
// Fields follow ProductRow: category key, name, image token, sale type, purchase price, sale
// price. Vegetables and fruits sell by weight and greens by unit. Tomato costs 900 and sells at
// 1000, a margin of 100 per kg, while every green costs and sells at 500. A name may repeat across
// categories: spinach appears under vegetables by weight and under greens by unit, so only name
// plus category tells the rows apart.
const std::vector<ProductRow> kProducts = {
    {"vegetables", "طماطة", "asset:assets/product_images/vegetables/tomato.png", "weight", 900, 1000},
    {"vegetables", "خيار", "asset:assets/product_images/vegetables/cucumber.png", "weight", 800, 900},
    {"vegetables", "بطاطة", "asset:assets/product_images/vegetables/potato.png", "weight", 1000, 1000},
    {"vegetables", "بصل", "asset:assets/product_images/vegetables/onion.png", "weight", 1000, 1000},
    {"vegetables", "بصل أحمر", "asset:assets/product_images/vegetables/red_onion.png", "weight", 1000, 1000},
    {"vegetables", "ثوم", "asset:assets/product_images/vegetables/garlic.png", "weight", 1000, 1000},
    {"vegetables", "باذنجان", "asset:assets/product_images/vegetables/eggplant.png", "weight", 1000, 1000},
    {"vegetables", "فلفل بارد", "asset:assets/product_images/vegetables/green_pepper.png", "weight", 1000, 1000},
    {"vegetables", "فلفل حار", "asset:assets/product_images/vegetables/hot_pepper.png", "weight", 1000, 1000},
    {"vegetables", "جزر", "asset:assets/product_images/vegetables/carrot.png", "weight", 1000, 1000},
    {"vegetables", "خس", "asset:assets/product_images/vegetables/lettuce.png", "weight", 1000, 1000},
    {"vegetables", "سبانخ", "asset:assets/product_images/vegetables/spinach.png", "weight", 1000, 1000},
    {"vegetables", "فجل", "asset:assets/product_images/vegetables/radish.png", "weight", 1000, 1000},
    {"vegetables", "شلغم", "asset:assets/product_images/vegetables/turnip.png", "weight", 1000, 1000},
    {"vegetables", "شوندر", "asset:assets/product_images/vegetables/beetroot.png", "weight", 1000, 1000},
    {"vegetables", "لوبية", "asset:assets/product_images/vegetables/green_beans.png", "weight", 1000, 1000},
    {"vegetables", "ذرة", "asset:assets/product_images/vegetables/corn.png", "weight", 1000, 1000},
    {"vegetables", "بروكلي", "asset:assets/product_images/vegetables/broccoli.png", "weight", 1000, 1000},
    {"vegetables", "فطر", "asset:assets/product_images/vegetables/mushroom.png", "weight", 1000, 1000},
    {"vegetables", "زنجبيل", "asset:assets/product_images/vegetables/ginger.png", "weight", 1000, 1000},
    {"vegetables", "بطاطة حلوة", "asset:assets/product_images/vegetables/sweet_potato.png", "weight", 1000, 1000},
    {"vegetables", "باميا", "asset:assets/product_images/vegetables/okra.png", "weight", 1000, 1000},
    {"vegetables", "ليمون", "asset:assets/product_images/vegetables/lemon.png", "weight", 1000, 1000},
    {"vegetables", "فلفل ملون", "asset:assets/product_images/vegetables/mixed_pepper.png", "weight", 1000, 1000},
    {"vegetables", "أفوكادو", "asset:assets/product_images/vegetables/avocado.png", "weight", 1000, 1000},
    {"fruits", "تفاح", "asset:assets/product_images/fruits/apple.png", "weight", 1500, 1500},
    {"fruits", "موز", "asset:assets/product_images/fruits/banana.png", "weight", 1500, 1500},
    {"fruits", "برتقال", "asset:assets/product_images/fruits/orange.png", "weight", 1500, 1500},
    {"fruits", "لالنكي", "asset:assets/product_images/fruits/mandarin.png", "weight", 1500, 1500},
    {"fruits", "نارنج", "asset:assets/product_images/fruits/bitter_orange.png", "weight", 1500, 1500},
    {"fruits", "رمان", "asset:assets/product_images/fruits/pomegranate.png", "weight", 1500, 1500},
    {"fruits", "عنب", "asset:assets/product_images/fruits/grapes.png", "weight", 1500, 1500},
    {"fruits", "بطيخ", "asset:assets/product_images/fruits/watermelon.png", "weight", 1500, 1500},
    {"fruits", "ركي", "asset:assets/product_images/fruits/melon.png", "weight", 1500, 1500},
    {"fruits", "كيوي", "asset:assets/product_images/fruits/kiwi.png", "weight", 1500, 1500},
    {"fruits", "أناناس", "asset:assets/product_images/fruits/pineapple.png", "weight", 1500, 1500},
    {"fruits", "فراولة", "asset:assets/product_images/fruits/strawberry.png", "weight", 1500, 1500},
    {"fruits", "خوخ", "asset:assets/product_images/fruits/peach.png", "weight", 1500, 1500},
    {"fruits", "مشمش", "asset:assets/product_images/fruits/apricot.png", "weight", 1500, 1500},
    {"fruits", "كرز", "asset:assets/product_images/fruits/cherry.png", "weight", 1500, 1500},
    {"fruits", "تين", "asset:assets/product_images/fruits/fig.png", "weight", 1500, 1500},
    {"fruits", "تمر", "asset:assets/product_images/fruits/dates.png", "weight", 1500, 1500},
    {"fruits", "جوز الهند", "asset:assets/product_images/fruits/coconut.png", "weight", 1500, 1500},
    {"fruits", "مانجو", "asset:assets/product_images/fruits/mango.png", "weight", 1500, 1500},
    {"fruits", "كاكي", "asset:assets/product_images/fruits/persimmon.png", "weight", 1500, 1500},
    {"fruits", "كوجة", "asset:assets/product_images/fruits/guava.png", "weight", 1500, 1500},
    {"fruits", "توت", "asset:assets/product_images/fruits/blueberry.png", "weight", 1500, 1500},
    {"fruits", "توت أسود", "asset:assets/product_images/fruits/blackberry.png", "weight", 1500, 1500},
    {"fruits", "توت أبيض", "asset:assets/product_images/fruits/white_berries.png", "weight", 1500, 1500},
    {"fruits", "جريب فروت", "asset:assets/product_images/fruits/grapefruit.png", "weight", 1500, 1500},
    {"greens", "سبانخ", "asset:assets/product_images/leafy/leafy_01_spinach.png", "unit", 500, 500},
    {"greens", "جرجير", "asset:assets/product_images/leafy/leafy_02_arugula.png", "unit", 500, 500},
    {"greens", "معدنوس", "asset:assets/product_images/leafy/leafy_03_parsley.png", "unit", 500, 500},
    {"greens", "كرفس", "asset:assets/product_images/leafy/leafy_04_celery.png", "unit", 500, 500},
    {"greens", "سلق", "asset:assets/product_images/leafy/leafy_05_chard.png", "unit", 500, 500},
    {"greens", "كراث", "asset:assets/product_images/leafy/leafy_06_leek.png", "unit", 500, 500},
    {"greens", "نعناع", "asset:assets/product_images/leafy/leafy_07_mint.png", "unit", 500, 500},
    {"greens", "شبنت", "asset:assets/product_images/leafy/leafy_08_dill.png", "unit", 500, 500},
    {"greens", "ريحان", "asset:assets/product_images/leafy/leafy_09_basil.png", "unit", 500, 500},
    {"greens", "ورق عنب", "asset:assets/product_images/leafy/leafy_10_grape_leaves.png", "unit", 500, 500},
    {"greens", "ملوخية", "asset:assets/product_images/leafy/leafy_11_molokhia.png", "unit", 500, 500},
    {"greens", "شوندر ورق", "asset:assets/product_images/leafy/leafy_12_beet_leaves.png", "unit", 500, 500},
    {"greens", "فجل ورق", "asset:assets/product_images/leafy/leafy_13_radish_leaves.png", "unit", 500, 500},
    {"greens", "كزبرة", "asset:assets/product_images/leafy/leafy_14_coriander.png", "unit", 500, 500},
};

// These four strings are defined here rather than in the header, so the extern declarations give
// the whole program one shared definition of each.
const char* const kAdminName = "هلمار كرستان";
const char* const kSeedPriceReason = "سعر تجريبي أولي";
const char* const kInstallPriceReason = "كتالوج Orvane Lumo";
const char* const kSeedAuditText = "تم إنشاء قاعدة بيانات Orvane Lumo";

}  // namespace builtin_catalog
