/* kvslabelscale: the flat C interface of the label-scale communication library.
 * This is the only header a host program needs.
 *
 * Conventions shared by every export:
 * - Texts are zero-terminated 8-bit strings in the system code page (the library setting
 *   [Setting] CodePage of SYSTEM.CFG, CP1256 unless set); kvscaleDownLoadIM takes UTF-16.
 * - "reserved" is a first Integer that the library never reads.
 * - Results: 0 done; -1 not connected, the transfer failed or was refused, or another transfer
 *   is running on the link; -2 the JSON input is not an array or a named file is missing;
 *   -3 an error was raised while connecting (the link was freed); -4 a transfer is running
 *   (kvscaleConnect); n >= 0 a count for the upload exports that say so. Boolean exports
 *   return 1 (done) or 0.
 * - A refusal is the scale's one-byte answer 0x55. It fails the exchange on every transport,
 *   TCP included (-1, or false): a refused write or read is never taken for the scale's data
 *   reply, so a refusal is never reported as success.
 * - One transfer at a time: a call made while another export drives the link (from another
 *   thread, or from a callback) is refused. kvscaleSetTransBreak may be called at any time
 *   from any thread; it stops the running transfer. Once that export has returned, the next
 *   export runs normally, on every transport. A break asked for while no export runs stops
 *   the next transfer before it sends anything (an upload then returns at once), and is then
 *   forgotten. A new connect forgets it too.
 * - PLU codes (LFCode in JSON, in and out) are 64-bit numbers: up to ten digits with
 *   LfcodeLen=10. A code that its record cannot carry is refused with -2, never sent as
 *   another code. Every export reads an LFCode the same way: a JSON number without a fraction
 *   or a text of decimal digits ("123456" is 123456); a fraction (123456.9 or "123456.9"), a
 *   negative number or any other kind is -2. A text member given digits as a JSON number
 *   ("SUPTEL": 790000000) reads as those digits; a real, a Boolean, an array or an object in
 *   its place is -2. Nothing is sent when the input is refused.
 * - Memory passed in stays the host's; text handed to a callback is valid during the call only.
 */
#ifndef KVSLABELSCALE_H
#define KVSLABELSCALE_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KVS_STDCALL __stdcall
#else
#define KVS_STDCALL
#endif

#if defined(_WIN32)
#define KVS_EXPORT __declspec(dllexport)
#else
#define KVS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A one-byte Boolean: 0 false, anything else true. */
typedef uint8_t KVS_BOOL;

/* Upload records and font progress; called on the caller's thread. */
typedef void(KVS_STDCALL* TDataCallBackProc)(const char* text, int32_t index, int32_t total);
/* Weights broadcast by scales (kg, PLU code); called on the weight listener's own thread. */
typedef void(KVS_STDCALL* TWeightCallBackProc)(double AWeight, int32_t lfcode);
/* Firmware upgrade progress; called on the caller's thread. */
typedef void(KVS_STDCALL* TUpgradeCallBackProc)(const char* text, int32_t state, int32_t position,
                                                int32_t total);

/* ---- Connection ---- */
KVS_EXPORT int32_t KVS_STDCALL kvscaleLoadIniFile(const char* path);
/* mode: 0 UDP, 1 TCP, any other value a serial link at that speed (bit/s). */
KVS_EXPORT int32_t KVS_STDCALL kvscaleConnect(const char* address, int32_t mode,
                                              int32_t* connected);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDisConnect(int32_t reserved);
KVS_EXPORT int32_t KVS_STDCALL kvscaleGetScaleType(int32_t reserved, uint8_t* outText,
                                                   int32_t maxLen);
KVS_EXPORT int32_t KVS_STDCALL kvscaleSetTransBreak(int32_t reserved);

/* ---- Raw packets ---- */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadData(int32_t reserved, const uint8_t* buf,
                                                   int32_t len);
/* outBuf: at least 261 bytes (protocol 1) or 265 bytes (protocol 2). */
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadData(int32_t reserved, const uint8_t* buf,
                                                 int32_t len, uint8_t* outBuf);

/* ---- PLU ----
 * kvscaleDownLoadPLU: json is an array of PLU objects; the first four become block blockNo.
 *   -2 for a text that is not an array, a value that cannot be used (a weight unit outside
 *   0..12 or without a positive ratio, a number of the wrong kind, an LFCode that is negative
 *   or that the record cannot carry: a protocol-1 record keeps three bytes of the code, so
 *   with LfcodeLen=10 it carries only codes whose last four digits are 0) or a blockNo outside
 *   0..65535; nothing is sent then.
 * kvscaleUploadPluData: one JSON text per PLU to the callback (index: running slot number,
 *   total 0); returns the running number of the last block read, -1 when a read failed.
 * kvscaleUpDatePrice: json is an array of {"LFCode", "UnitPrice"}; 36 items per call (28 with
 *   10-digit PLU codes), the rest ignored; -2 for an item whose code does not fit its field. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleClearPLUData(int32_t reserved);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadPLU(int32_t reserved, const char* json,
                                                  int32_t blockNo);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpDatePrice(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadPluData(int32_t reserved,
                                                    TDataCallBackProc callback);

/* ---- Nutrition ----
 * kvscaleDownLoadNutritionTable: json is an array of {"Name", "iUnit"}; the first twelve name
 *   nutrients 1..12. kvscaleDownLoadPluNutrition: json is an array of {"GroupTitle", "LFCode",
 *   "isPrint", "percent", "value"} (the last three arrays of twelve); the first four are sent.
 *   Both return -2, and send nothing, for a text that is not an array of objects, a value of
 *   the wrong kind, a figure beyond 1e12 or an LFCode outside 0..999999 (nutrition records
 *   carry six digits).
 * kvscaleClearPluNutritionData: one attempt with up to 8 s for the answer; 0 when the scale
 *   acknowledged it, -1 otherwise. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadNutritionTable(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadPluNutrition(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleClearPluNutritionData(int32_t reserved);

/* ---- Messages ----
 * kvscaleDownLoadMessage: the text without trailing line breaks, cut to 241 bytes. msgNo
 *   outside 0..65535 (protocol 1) or below 0 gives -2 and nothing is sent. pos is not used.
 * kvscaleUploadMessage: one {"MsgText", "MsgId"} per number up to the last message in use (an
 *   empty text for a number not in use), index MsgId + 1, total 0. Returns the messages read;
 *   0 when a break was pending before the in-use table was read (the break is then cleared);
 *   -1 when the in-use table or a message could not be read (what was reported stays).
 * kvscaleDownLoadMessage_NewSDCard: up to 1024 bytes in parts of 256; an empty text sends
 *   nothing and returns 0; msgNo outside 0..65535 gives -2.
 * kvscaleUploadMessage_NewSDCard: one {"MsgText", "MsgId"} per message in use; results as for
 *   kvscaleUploadMessage. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadMessage(int32_t reserved, int32_t msgNo,
                                                      const char* text, int32_t reserved2,
                                                      int32_t* pos);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadMessage(int32_t reserved,
                                                    TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleClearMessage(void);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadMessage_NewSDCard(int32_t reserved, int32_t msgNo,
                                                                const char* text,
                                                                int32_t reserved2);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadMessage_NewSDCard(int32_t reserved,
                                                              TDataCallBackProc callback);

/* ---- Advertisement lines ----
 * The head and tail lines: at most 241 bytes of text (ending at the first zero byte), CR LF
 * between lines. The upload exports fill all 256 bytes of outBuf (the text, then zeros). */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAdHead(int32_t reserved, const uint8_t* data,
                                                     int32_t len);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAdTail(int32_t reserved, const uint8_t* data,
                                                     int32_t len);
/* outBuf: 256 bytes. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadDataAdHead(int32_t reserved, uint8_t* outBuf);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadDataAdTail(int32_t reserved, uint8_t* outBuf);

/* ---- Hot keys ---- */
/* keys: 84 Integers per page (50 with LfcodeLen 10); as 32-bit Integers they place PLU codes up
 * to 2147483647 (codes read back from the table are 64-bit). kvscaleUploadCustomHotkey hands
 * the custom keys (codes 0xAAAA01..0xAAAAFF) to the callback once as a JSON array; -1 when the
 * table could not be read whole. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadHotkey(int32_t reserved, const int32_t* keys,
                                                     int32_t page);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadCustomHotkey(int32_t reserved,
                                                         TDataCallBackProc callback);

/* ---- Sale records ----
 * One JSON text per record to the callback (index from 1, total the records in the log).
 * With clearAfter the log is cleared only when a fresh count shows that every record in it
 * reached the host; records sold meanwhile are read first. Returns the records read, or -1. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadSaleData(int32_t reserved, KVS_BOOL clearAfter,
                                                     TDataCallBackProc callback);

/* ---- Tables ----
 * The writing exports refuse with -2, before anything is sent, a text that is not valid JSON or
 * not of the expected shape: an array of objects (schedule, departments, salespersons, pack-type
 * keys), one object (weight units). A missing member reads as 0, false or empty text; texts
 * longer than their fields are cut on a character boundary.
 * kvscaleDownLoadDisCountSchedule: [{"Hour", "Minute", "Discount"}], at most 50; the slot is
 *   (Hour * 6 + Minute / 10) and the discount, each kept as a byte.
 * kvscaleUpLoadDisCountSchedule: the 50 entries to the callback once as a JSON array with
 *   (text, 0, byte length of the text including the two NUL characters that end it).
 * kvscaleDownLoadWeightUnit: {"WeightUnit0" .. "WeightUnit24"}.
 * kvscaleDownLoadDepartment: [{"DeptId", "DeptName", "IsPrintDeptId", "IsPrintDeptName",
 *   "CGST", "SGST"}], at most 59; the rates go (for every department) only with withTax and when
 *   one of them is not 0.
 * kvscaleUpLoadDepartment: returns the number of departments the scale reports (0 on a
 *   protocol-1 scale without departments, -1 on a protocol-2 one, -1 when a read failed); the
 *   callback gets one JSON array of what was read, with (text, 1, that number).
 * kvscaleDownloadExchangeRate: the rate cut to three decimals as text (point as the decimal
 *   mark); -2 for a rate whose text does not fit its 8 bytes or that is not a finite number.
 * kvscaleDownLoadVenderPassWord: [{"Vender", "Password"}], at most 8; the passwords are sent
 *   and kept nowhere.
 * kvscaleDownLoadPackTypeFunSet: [{"KeyValue"}], at most 30; each key padded with "0" on the
 *   left to five characters. kvscaleUpLoadPackTypeFunSet: the 30 keys as one JSON array with
 *   (text, 1, 1). */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadDisCountSchedule(int32_t reserved,
                                                               const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadDisCountSchedule(int32_t reserved,
                                                             TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadWeightUnit(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadDepartment(int32_t reserved, const char* json,
                                                         KVS_BOOL withTax);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadDepartment(int32_t reserved,
                                                       TDataCallBackProc callback,
                                                       KVS_BOOL withTax);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownloadExchangeRate(int32_t reserved, double rate);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadVenderPassWord(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadPackTypeFunSet(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadPackTypeFunSet(int32_t reserved,
                                                           TDataCallBackProc callback);

/* ---- Weight ----
 * kvscaleStartGetWeightbyNet: listens on UDP port 30329 of every local address for the weights
 *   that scales send, and calls the callback on the listener's own thread, one call at a time,
 *   with the weight (the text between "KVW:" and "kg", a '.' decimal number) and the PLU code
 *   (the six characters after "L:"). A datagram without "L:", or whose weight or code is not a
 *   number, gives no callback; nor does one from outside this computer's own network segments
 *   (scales broadcast on the shop's network, and broadcasts never cross a router). A running listener is stopped first; returns 0 (and leaves no
 *   listener) when the port cannot be bound. The callback may be null.
 * kvscaleStopGetWeightbyNet: always 1. Called from another thread, it returns once the listener
 *   has ended, and no callback follows. Called from inside the callback, it frees the port at
 *   once and the listener ends when the callback returns.
 * kvscaleGetPluWeight: the connected scale's current weight (kg); -1 when not connected (weight
 *   not written), when the scale did not answer or answered other than "{Wei" (weight 0). */
KVS_EXPORT int32_t KVS_STDCALL kvscaleGetPluWeight(int32_t reserved, double* weight);
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleStartGetWeightbyNet(TWeightCallBackProc callback);
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleStopGetWeightbyNet(void);

/* ---- Custom barcodes ----
 * json: [{"BarFormat", "BarKind", "OffsetLen"}], barcode i from item i, at most 18. A format has
 * one character per digit position (L PLU code, W weight, P total price, U unit price, C check
 * digit, digits constants, a capital letter in [ ] an extension field, ...); at most 15 fields
 * are kept. -2 (nothing sent or written) for text that is not an array of objects or a format
 * with a character that names no field.
 * kvscaleGenCustomBarBin needs no link: it appends the protocol-2 packets (530 bytes, 795 with
 * IsExtendNewCusBar) to binPath, created when missing; -1 when the file cannot be created or
 * written (an empty path included), and the file is then left as it was. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadCustomBar(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleGenCustomBarBin(int32_t reserved, const char* json,
                                                      const char* binPath);

/* ---- Label files ----
 * labelPath: a label-format file ("DL", "BL", "AL" or short-header layout); labelNo: the
 * scale's label number (6..13 and 14 on use different slots); mode 1: 72-byte bitmap rows, else
 * 56. The whole file is read and checked before anything is sent: -2 for a file that is missing,
 * cannot be read or is shorter than its layout says; -1 for a bitmap over 1,048,576 bytes, no
 * link, or a packet not acknowledged. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownloadLabelFile(int32_t reserved, const char* labelPath,
                                                        int32_t labelNo, int32_t mode);

/* ---- Firmware ----
 * kvscaleUpgradeFirmware: connects on its own (protocol 1), puts the scale in upgrade mode and
 *   sends the image in blocks of 256 bytes from block 32 on (the first 8192 bytes are the
 *   loader's), then its checksum: the 16-bit sum of every byte sent. Progress goes to the
 *   callback (state 1 per block, 8 before a reconnect, 4 and the text "Upgrade Ok:V<version>
 *   CheckSum:<sum>" at the end, where the version is the packed-BCD number in image bytes
 *   14..17). Failure states: 0 upgrade mode refused, 2 a block refused, 3 the checksum refused;
 *   each ends the call with -1. -2, with nothing sent, for an image that cannot be read, is
 *   empty, or is larger than 16 MiB (block numbers are 16 bits). The link is left closed.
 * kvscaleUpgradeFirmwareNotLimit: lifts the scale's upgrade limit, then upgrades; -2 as above,
 *   the connect's result when it fails, -1 when the limit stays. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpgradeFirmware(const char* fwPath, const char* address,
                                                      int32_t mode, int32_t* connected,
                                                      TUpgradeCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpgradeFirmwareNotLimit(const char* fwPath,
                                                              const char* address, int32_t mode,
                                                              int32_t* connected,
                                                              TUpgradeCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleCheckFirmwareVer(int32_t reserved, int32_t* version);

/* ---- Fonts ----
 * The font files, the code lists "Hzword.dat" / "HzwordFull.dat" and the rare-character list
 * "OTHERHZ.dat" live in the library's own folder, or in the folder named by the setting
 * [Setting] FontFolder of SYSTEM.CFG. Glyphs are drawn from the fonts installed on this
 * computer: a face that is missing is replaced by the closest installed face of the same family
 * and script. The generators run one at a time and need no connected scale; they return -1
 * (false) when a font file could not be written (a partly written file is removed).
 * kvscaleCreateFontLib: json is one object (SingleFontName, DoubleFontName, SingleFntCharSet,
 *   DoubleFntCharSet, SingleWeight, DoubleWeight in hundreds, isDownDoubleFont, FntStart,
 *   FntEnd); text that is not an object is -1 with nothing rendered; indices outside 0..9 are
 *   skipped. A character that cannot be drawn keeps its glyph slot blank. More than 631 rare
 *   characters give -1 (the index file addresses no more); the first 631 are written.
 * kvscaleLoadHZCode: codes beyond the table's 30,722 are ignored.
 * kvscaleGetFontCharset: opens the system's font dialog (Windows), modal on the calling thread
 *   and owned by that thread's active window when it has one, with the face fontName and the
 *   character set in the low byte of *charset chosen. Confirmed: *charset becomes the chosen
 *   character set (0..255), true. Cancelled, or the dialog could not be shown: *charset is
 *   untouched, false. A null fontName or charset is false without a dialog. Call it from the
 *   host's user-interface thread. Linux: there is no font dialog (it would need a desktop
 *   toolkit, which the library does not load); the call answers as a cancelled dialog.
 * The downloads stop at a block the scale does not acknowledge or at kvscaleSetTransBreak;
 * kvscaleDownLoadIM returns 0 for an empty file and -2 for a missing one. */
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleLoadHZCode(KVS_BOOL isFull);
KVS_EXPORT int32_t KVS_STDCALL kvscaleCreateFontLib(const char* json, TDataCallBackProc callback);
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleGetFontCharset(const char* fontName, int32_t* charset);
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleCreateCustomFont(const char* fontName,
                                                       TDataCallBackProc callback);
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleDownloadCustomFontFile(int32_t reserved,
                                                             TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadIM(int32_t reserved, const uint16_t* fileName,
                                                 TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleCreateRarewords(TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadRarewords(int32_t reserved,
                                                        TDataCallBackProc callback);

/* ---- Codes of the additional-information families ----
 * The AI per-PLU records (kvscaleDownLoadAIPLUOther, kvscaleDownLoadAITraceCode) carry the
 * code as a 24-bit binary number under every LfcodeLen: codes 0..16777215.
 * The ZP, DORNAK, ZEVO and trace-code records carry three code bytes, as LfcodeLen writes them:
 *   LfcodeLen=7   3-byte binary: codes 0..16777215.
 *   LfcodeLen=10  the first three of the five BCD bytes: codes 0..9999999999 whose last four
 *                 digits are 0 (1234560000 is 12 34 56); any other code is -2.
 *   other (6)     codes 0..999999 as 6-digit BCD; a longer code up to 16777215 as 3-byte
 *                 binary (1234567 is 12 D6 87) and read back from it. A longer code whose
 *                 binary bytes are also valid BCD digits (1048576 is 10 00 00, the bytes of
 *                 100000) would reach the scale as another PLU and is -2, as is any code above
 *                 16777215.
 */

/* ---- AI additional information ----
 * Always protocol-2 packets, whatever protocol the connect chose.
 * kvscaleDownLoadAIAddInfo: data are raw bytes sent in chunks of 256; dataLen <= 0 sends
 *   nothing (0); more than 255 chunks (65,280 bytes) or no data is -2. The id keeps its low
 *   24 bits.
 * kvscaleUploadAIAddInfo: one {"MsgText", "MsgId"} per record to the callback (index from 1,
 *   total 0); returns the number of records, -1 when a read fails or a reply is bad twice.
 * kvscaleDeleteAddInfo: ids separated by commas or blanks (decimal, or hexadecimal after $, x
 *   or 0x); items that are not positive numbers are skipped; 85 ids go in one packet and a
 *   longer list in as many packets as it needs.
 * kvscaleDownLoadAIPLUOther, kvscaleDownLoadAITraceCode: json is one object; -2 for any other
 *   text, an LFCode outside 0..16777215 or a member of the wrong kind. Texts are cut to their
 *   fields (40 and 100 bytes) on a character boundary. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAIAddInfo(int32_t reserved, int32_t addInfoId,
                                                        const uint8_t* data, int32_t dataLen);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadAIAddInfo(int32_t reserved,
                                                      TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDeleteAddInfo(int32_t reserved, const char* idList);
KVS_EXPORT int32_t KVS_STDCALL kvscaleClearAllAddInfo(int32_t reserved);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAIPLUOther(int32_t reserved, const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadAITraceCode(int32_t reserved, const char* json);

/* ---- ZP extension ----
 * Protocol-1 packets. kvscaleDownLoadZPPLUExtInfo: json is one object (LFCode and the nine
 *   texts, each cut to its field on a character boundary); -2 for any other text, a member of
 *   the wrong kind or a code that three bytes cannot carry, and for binary codes from
 *   16711680 (FF 00 00) on, which the read would take for the end of the store. Writing block 0 and clearing allow the scale 15 s on every
 *   transport. kvscaleUpLoadZPPLUExtInfo: one object per block to the callback (index the
 *   block); returns the records read, -1 when a read fails (also when a break aborts it). */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadZPPLUExtInfo(int32_t reserved, const char* json,
                                                           int32_t blockNo);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadZPPLUExtInfo(int32_t reserved,
                                                         TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleClearZPPLUExtInfo(int32_t reserved);

/* ---- DORNAK remarks ----
 * Protocol-1 packets. PLU index n takes blocks 2n and 2n+1; remarks are cut to 62 bytes on a
 * character boundary; -2 for a text that is not an object, a member of the wrong kind or a
 * code that three bytes cannot carry. The upload hands one object per PLU to the callback (index n) and returns the last
 * n + 1; clearing allows the scale 80 s on every transport. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadDORNAKPLUAddinfo(int32_t reserved, const char* json,
                                                               int32_t index);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUploadDORNAKPLUAddinfo(int32_t reserved,
                                                             TDataCallBackProc callback);
KVS_EXPORT int32_t KVS_STDCALL kvscaleClearDORNAKPLUAddinfo(int32_t reserved);

/* ---- ZEVO additional information ----
 * Protocol-2 packets. -2 for a text that is not an object, a member of the wrong kind or a
 * code that three bytes cannot carry; texts are cut to their fields on a character boundary. The upload returns the block
 * of the last record handed over, -1 when there is none or a read fails. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoad_ZEVOPLUaddInfo(int32_t reserved, int32_t recordNo,
                                                              const char* json);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpload_ZEVOPLUaddInfo(int32_t reserved,
                                                            TDataCallBackProc callback);

/* ---- Trace codes ----
 * mode 1: json is one object (TraceCode, SCaleNo, Stall); any other mode: an array of at most
 * 13 {"LFCode", "BathNo", "Code"} (Code: up to 30 decimal digits, a text or a number). -2 for
 * another shape, a member of the wrong kind, a Code that is not digits or a code that three
 * bytes cannot carry. */
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadTraceCode(int32_t reserved, const char* json,
                                                        int32_t blockNo, int32_t mode);

/* ---- Device ----
 * kvscaleDownLoadDevice: true when the scale answers "SUCCESS".
 * kvscaleUpload_PrnInfo: outBuf receives {"DeviceNo", "Version", "Mileage", "PaperCnt"} as
 *   text without a terminating zero (pass a zeroed buffer of at least 512 bytes: control
 *   characters in the scale's texts come escaped); -2 for a
 *   null buffer.
 * kvscaleDownLoadProductKeySN: json is one object (ProductKey, DeviceName, DeviceSecret, each
 *   at most 64 bytes); -2 for any other text. The secrets go to the scale only: the library
 *   logs nothing and wipes its packet buffers after the send. */
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleDownLoadDevice(int32_t reserved, const char* text);
KVS_EXPORT int32_t KVS_STDCALL kvscaleUpload_PrnInfo(int32_t reserved, uint8_t* outBuf);
KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadProductKeySN(int32_t reserved, const char* json);

#ifdef __cplusplus
}
#endif

#endif /* KVSLABELSCALE_H */
