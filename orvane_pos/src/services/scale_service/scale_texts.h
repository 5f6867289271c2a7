/*
 * Holds, as inline constants in one namespace, every status line and word the scale links show;
 * inline variables let each translation unit that includes the header share one definition. Some
 * are fragments that the links join at run time: the opened prefix and suffix wrap "port / baud /
 * parity", and the network failure prefix is followed by the socket's error text or an
 * invalid-port note. The connected, unstable and empty lines are picked by weight and stability
 * when a reading arrives or goes stale.
 */
#pragma once
// The status lines and words of the scale links, as the screens show them.
#include <QString>

namespace scale_texts {

inline const QString kNotConnected = QStringLiteral("الميزان غير متصل");
inline const QString kConnecting = QStringLiteral("جاري الاتصال بالميزان...");
inline const QString kNoComPort = QStringLiteral("لم يتم العثور على أي منفذ COM للميزان");
inline const QString kConnectFailed = QStringLiteral("تعذر الاتصال بالميزان");
inline const QString kOpenedPrefix = QStringLiteral("تم فتح ");
inline const QString kOpenedSuffix = QStringLiteral(" وبانتظار قراءة الميزان");
inline const QString kSerialLost = QStringLiteral("انقطع اتصال الميزان");
inline const QString kBadNetworkAddress = QStringLiteral("صيغة ميزان الشبكة غير صحيحة");
inline const QString kNetworkConnectFailedPrefix = QStringLiteral("تعذر الاتصال بميزان الشبكة: ");
inline const QString kNetworkOpened = QStringLiteral("تم فتح اتصال الشبكة وبانتظار قراءة الميزان");
inline const QString kNetworkLost = QStringLiteral("انقطع اتصال ميزان الشبكة");
inline const QString kSilent = QStringLiteral("الميزان لا يرسل قراءة");
// Product name of the helper-linked scale, kept apart from the status lines that carry it in their
// own text.
inline const QString kKalvorName = QStringLiteral("ميزان Kalvor");
inline const QString kProbeOkPrefix = QStringLiteral("تمت قراءة وزن حقيقي من ");
inline const QString kProbeOkSuffix = QStringLiteral(" كغم)");
inline const QString kProbeNoReadingIn6s = QStringLiteral("لم تصل قراءة وزن خلال 6 ثواني");
inline const QString kProbeNoReadingFrom = QStringLiteral("لم تصل قراءة وزن حقيقية من ");
inline const QString kManualWeight = QStringLiteral("وزن يدوي");
inline const QString kLabelScaleWaiting = QStringLiteral("متصل بميزان ملصقات، بانتظار قراءة وزن...");
inline const QString kWordUnstable = QStringLiteral("غير مستقر");
inline const QString kWordStable = QStringLiteral("مستقر");
inline const QString kConnectedStable = QStringLiteral("متصل ومستقر");
inline const QString kUnstableWeight = QStringLiteral("وزن غير مستقر");
inline const QString kConnectedEmpty = QStringLiteral("متصل - الميزان فارغ");
// From here on the lines belong to the helper link: missing program, program ready, bridge
// waiting, failed or ended, start failure, and the poll's two read failures.
inline const QString kHelperMissing = QStringLiteral("ملفات ربط ميزان Kalvor غير موجودة");
inline const QString kHelperReady = QStringLiteral("تم تجهيز ربط ميزان Kalvor");
inline const QString kBridgeWaiting = QStringLiteral("متصل بميزان Kalvor - بانتظار الوزن");
inline const QString kBridgeFailedExit = QStringLiteral("تعذر استمرار قراءة ميزان Kalvor");
inline const QString kBridgeEnded = QStringLiteral("انقطع ربط ميزان Kalvor");
inline const QString kHelperStartFailed = QStringLiteral("تعذر تشغيل ربط ميزان Kalvor");
inline const QString kHelperNoValidWeight = QStringLiteral("لم يرجع ميزان Kalvor قراءة وزن صالحة");
inline const QString kHelperReadFailed = QStringLiteral("تعذر قراءة الوزن من ميزان Kalvor");

}  // namespace scale_texts
