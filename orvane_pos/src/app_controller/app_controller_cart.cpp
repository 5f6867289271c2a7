// AppController: the current invoice, held invoices, sign-in and sale completion.
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app_controller/app_controller.h"
#include "app_controller/controller_texts.h"
#include "app_database/store_texts.h"
#include "models/value_limits.h"
#include "platform/clock.h"
#include "platform/numbers.h"

namespace texts = controller_texts;

namespace {

bool isWeighed(const Product& product) {
  return product.saleType == SaleType::weight || product.saleType == SaleType::kilo;
}

// Whole numbers in reasons and labels round halves away from zero.
QString wholeNumber(double value) { return QString::number(std::llround(value)); }

QDateTime nowLocal() {
  const auto now = platform::clock().now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace

QString AppController::defaultPriceReason() { return texts::kQuickPriceReason; }

// ---- Adding lines -------------------------------------------------------------------------

ActionResult AppController::_atCounter(const ActionResult& result) {
  // A press at the counter that adds nothing must say why, or it reads as success.
  if (!result.ok && !result.errorText.isEmpty()) Q_EMIT counterRefused(result.sentence());
  return result;
}

ActionResult AppController::addProduct(const Product& product,
                                       std::optional<double> forcedQuantity,
                                       std::optional<double> forcedPrice) {
  return _atCounter(_addProduct(product, forcedQuantity, forcedPrice));
}

ActionResult AppController::_addProduct(const Product& product,
                                        std::optional<double> forcedQuantity,
                                        std::optional<double> forcedPrice) {
  if (!canSell()) {
    _message(texts::kNoSellRight);
    return _failure(texts::kNoSellRight, true);
  }
  const bool weighed = isWeighed(product);
  if (weighed && !forcedQuantity) {
    const ScaleReading& r = scaleReading_;
    if (!r.connected) {
      _message(r.linkUp ? texts::kNetworkNoReading : texts::kScaleDisconnected);
      return _failure(statusMessage_, true);
    }
    // A weight with no frame that reads behind it for a while may have left the pan; the
    // service says so in its next reading, and a tap that comes first is refused all the same.
    if (!r.stable || (!r.manual && !scaleService_->weightIsFresh())) {
      _message(texts::kWeightUnstable);
      return _failure(statusMessage_, true);
    }
  }
  const double quantity = forcedQuantity ? *forcedQuantity
                          : weighed      ? scaleReading_.weight
                                         : 1.0;
  if (!(quantity > 0) || !std::isfinite(quantity)) {
    _message(texts::kZeroQuantity);
    return _failure(statusMessage_, true);
  }
  double unitPrice = forcedPrice ? *forcedPrice : weighed ? product.pricePerKg : product.unitPrice;
  // A line no shop can sell (a weight typed as 1e20) would only be refused at completion.
  if (!value_limits::withinQuantity(quantity) || !value_limits::withinMoney(unitPrice)) {
    _message(QString::fromUtf8(store_texts::kCheckEnteredNumbers));
    return _failure(statusMessage_, true);
  }

  return _guard([&] {
    double discount = 0;
    std::optional<QString> reason;
    if (featureEnabled(QStringLiteral("discounts"))) {
      // Rules come largest minimum first: the first one the quantity reaches applies.
      for (const DiscountRule& rule : database_.discountsForProduct(product.id)) {
        if (rule.minQuantity > quantity) continue;
        if (rule.discountType == QStringLiteral("fixed_price")) {
          unitPrice = rule.value;
          reason = texts::kFixedPricePrefix + wholeNumber(rule.minQuantity) + texts::kKgSuffix;
        } else if (rule.discountType == QStringLiteral("percentage")) {
          discount = quantity * unitPrice * rule.value / 100.0;
          reason = texts::kPercentPrefix + wholeNumber(rule.value) + QStringLiteral("%");
        } else {
          discount = rule.value;
          reason = texts::kAutoDiscount;
        }
        break;
      }
    }
    cart_.append(CartLine::create(product, quantity, unitPrice, discount, reason));
    notifyListeners();
  });
}

ActionResult AppController::addBarcode(const QString& text) {
  const qsizetype linesBefore = cart_.size();
  ActionResult r = _addBarcode(text);
  // A scan that adds no line was refused, whichever step refused it: the status message
  // holds the reason.
  if (r.ok && cart_.size() == linesBefore) r = _failure(statusMessage_, true);
  return _atCounter(r);
}

ActionResult AppController::_addBarcode(const QString& scanned) {
  if (auto refusal = _require(QStringLiteral("scan_barcode"))) return *refusal;
  // What an Arabic keyboard layout types for digits is the same code.
  const QString text = platform::asciiDigits(scanned);
  ActionResult added;
  ActionResult looked = _guard([&] {
    const auto parsed = ScaleService::parseBarcode(
        text, QStringList{barcodeScaleSettings_.defaultScaleCode});
    if (parsed && !parsed->checkDigitOk) {
      // A misread weighed-item label would sell another weight or product: scan it again.
      _message(texts::kBarcodeCheckDigitWrong);
      return;
    }
    if (!parsed) {
      const auto product = database_.productByBarcode(text);
      if (!product) {
        _message(texts::kUnknownBarcode);
        added = _failure(statusMessage_, true);
        return;
      }
      added = _addProduct(*product, 1.0, std::nullopt);
      return;
    }
    const auto product = database_.productByScaleCode(parsed->scaleCode);
    if (!product) {
      _message(texts::kNoProductForScaleCode + parsed->scaleCode);
      added = _failure(statusMessage_, true);
      return;
    }
    std::optional<double> price;
    if (parsed->price) price = *parsed->price / std::max(parsed->weightKg, 0.001);
    added = _addProduct(*product, parsed->weightKg, price);
  });
  return looked ? added : looked;
}

void AppController::removeLine(const CartLine& line) {
  // A line is part of the cart being built, not of a stored invoice: whoever may sell may take
  // out a line tapped by mistake.
  if (auto refusal = _require(QStringLiteral("sell"))) {
    _atCounter(*refusal);
    return;
  }
  cart_.removeIf([&](const CartLine& l) { return l.id == line.id; });
  notifyListeners();
}

// ---- Prices -------------------------------------------------------------------------------

double AppController::_storedPurchasePrice(const Product& product) {
  // The cart line keeps the product as it was when the line was added; a price change must
  // not write that old copy's purchase price back over a newer one.
  const std::optional<Product> stored = database_.productById(product.id);
  return stored ? stored->purchasePrice : product.purchasePrice;
}

std::optional<qint64> AppController::_priceApproval(bool approved,
                                                    const PriceApprovalTarget& target) {
  if (!approved || !priceApproval_) return std::nullopt;
  // The price list's approval covers every row while the list is open.
  if (holdPriceApproval_) return priceApproval_->manager;
  // One password, one line or product: the approval serves the change it was asked for, and
  // corrections of it, never another line's or product's.
  if (!priceApproval_->target) priceApproval_->target = target;
  if (!(*priceApproval_->target == target)) return std::nullopt;
  return priceApproval_->manager;
}

void AppController::_spendPriceApproval() {
  // One password, one change: a second change in the same dialog asks again.
  if (!holdPriceApproval_) priceApproval_.reset();
}

void AppController::holdPriceApproval(bool hold) {
  holdPriceApproval_ = hold;
  if (!hold) priceApproval_.reset();
}

void AppController::releasePriceApproval(const PriceApprovalTarget& target) {
  if (holdPriceApproval_ || !priceApproval_) return;
  if (!priceApproval_->target || *priceApproval_->target == target) priceApproval_.reset();
}

ActionResult AppController::updateLinePrice(const CartLine& line, const QString& reason,
                                            bool approved, double newPrice) {
  const bool own = canEditPrices();
  const std::optional<qint64> approver =
      own ? std::nullopt : _priceApproval(approved, PriceApprovalTarget::forLine(line));
  if (!own && !approver) {
    _message(texts::kPriceEditRefused);
    return _failure(texts::kPriceEditRefused, true);
  }
  const QString trimmedReason = reason.trimmed();
  if (!(newPrice > 0) || !std::isfinite(newPrice) || trimmedReason.isEmpty()) {
    _message(texts::kEnterPriceAndReason);
    return _failure(texts::kEnterPriceAndReason, true);
  }
  // The line as the cart holds it now (the screen may hand in an older copy).
  auto current = std::find_if(cart_.begin(), cart_.end(),
                              [&](const CartLine& l) { return l.id == line.id; });
  const CartLine before = current != cart_.end() ? *current : line;
  const double oldPrice = before.unitPrice;

  double purchasePrice = before.product.purchasePrice;
  ActionResult read = _guard([&] { purchasePrice = _storedPurchasePrice(before.product); });
  if (!read) return read;

  if (!_storeProductPrices(before.product, purchasePrice, newPrice, trimmedReason, approver)) {
    return _failure(statusMessage_, true);
  }
  return _guard([&] {
    for (CartLine& l : cart_) {
      if (l.id == line.id) {
        l.unitPrice = newPrice;
        l.manualPriceReason = trimmedReason;
      }
    }
    database_.changeLinePriceAudit(before.product.id, trimmedReason, _actingUser(), newPrice,
                                   oldPrice);
    _message(texts::kLinePriceChanged);
  });
}

bool AppController::updateProductPrices(bool approved, const Product& product,
                                        double purchasePrice, double salePrice,
                                        const QString& reason) {
  // "approved" counts only for a manager password verified in this controller.
  const bool own = canEditPrices();
  const std::optional<qint64> approver =
      own ? std::nullopt : _priceApproval(approved, PriceApprovalTarget::forProduct(product));
  if (!own && !approver) {
    _message(texts::kPriceEditRefused);
    return false;
  }
  return _storeProductPrices(product, purchasePrice, salePrice, reason, approver);
}

bool AppController::_storeProductPrices(const Product& product, double purchasePrice,
                                        double salePrice, const QString& reason,
                                        std::optional<qint64> approver) {
  const ActionResult r = _guard([&] {
    database_.updateProductPrices(product.id, reason, _actingUser(), purchasePrice, salePrice,
                                  approver);
    for (CartLine& l : cart_) {
      if (l.product.id == product.id) l.unitPrice = salePrice;
    }
    _reloadProducts();
    _refreshSideData(false, false);
    _message(texts::kPriceSavedPrefix + product.name);
  });
  // A refusal shows the store's sentence; a failure ours (its text went to the error hook).
  // Either leaves a manager's approval for the correction.
  if (!r) {
    _message(r.sentence());
    return false;
  }
  if (approver) _spendPriceApproval();
  return true;
}

// ---- Totals -------------------------------------------------------------------------------

double AppController::subtotal() const {
  double sum = 0;
  for (const CartLine& l : cart_) sum += l.quantity * l.unitPrice;
  return sum;
}

double AppController::discountTotal() const {
  double sum = 0;
  for (const CartLine& l : cart_) sum += l.discount;
  return sum;
}

double AppController::total() const {
  double sum = 0;
  for (const CartLine& l : cart_) sum += l.total();
  return sum;
}

// ---- Completing the sale ------------------------------------------------------------------

ActionResult AppController::completeSale(std::optional<qint64> customerId,
                                         const QString& paymentType) {
  // One sale per press: a second call while one is being stored records nothing and says
  // nothing.
  if (completingSale_) return _failure(QString(), true);
  return _atCounter(_completeSale(customerId, paymentType));
}

ActionResult AppController::_completeSale(std::optional<qint64> customerId,
                                          const QString& paymentType) {
  if (auto refusal = _require(QStringLiteral("sell"))) return *refusal;
  if (cart_.isEmpty()) {
    _message(texts::kCartEmpty);
    return _failure(texts::kCartEmpty, true);
  }
  const bool debt = paymentType == QStringLiteral("debt");
  if (debt && !customerId) {
    _message(texts::kChooseCustomerForDebt);
    return _failure(texts::kChooseCustomerForDebt, true);
  }
  completingSale_ = true;
  const auto busy = qScopeGuard([this] { completingSale_ = false; });

  const QList<CartLine> sold = cart_;
  QSet<QString> soldIds;
  for (const CartLine& l : sold) soldIds.insert(l.id);
  bool stored = false;
  ActionResult r = _guard([&] {
    double discounts = 0;
    double grand = 0;
    for (const CartLine& l : sold) {
      discounts += l.discount;
      grand += l.total();
    }
    database_.createSale(_actingUser(), customerId, sold, paymentType, discounts, grand);
    stored = true;
    // Only the lines that were stored leave the cart.
    cart_.removeIf([&](const CartLine& l) { return soldIds.contains(l.id); });
    _reloadSoldProducts(sold);
    _markSideDataStale();
    _message(debt ? texts::kDebtSaleDone : texts::kSaleDone);
  });
  if (!r && stored) {
    // The sale is stored; only a reload failed. The screen must not offer to store it again.
    r.ok = true;
  }
  return r;
}

// ---- Held invoices ------------------------------------------------------------------------

QList<CartLine> AppController::_copyLines(const QList<CartLine>& lines) {
  QList<CartLine> copies;
  copies.reserve(lines.size());
  for (const CartLine& l : lines) copies.append(l.copy());
  return copies;
}

void AppController::_holdCurrentInvoice() {
  const int number = nextHeldInvoiceNumber_++;
  HeldInvoice invoice;
  invoice.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  invoice.label = HeldInvoice::labelFor(number);
  invoice.heldAt = nowLocal();
  invoice.lines = _copyLines(cart_);
  heldInvoices_.prepend(invoice);
  cart_.clear();
}

void AppController::suspendInvoice() {
  if (auto refusal = _require(QStringLiteral("hold_invoice"))) {
    _atCounter(*refusal);
    return;
  }
  if (cart_.isEmpty()) {
    _message(texts::kNothingToHold);
    _atCounter(_failure(texts::kNothingToHold, true));
    return;
  }
  _holdCurrentInvoice();
  _message(texts::kInvoiceHeld);
}

void AppController::restoreHeldInvoice(const HeldInvoice& invoice) {
  const auto found = std::find_if(heldInvoices_.cbegin(), heldInvoices_.cend(),
                                  [&](const HeldInvoice& h) { return h.id == invoice.id; });
  if (found == heldInvoices_.cend()) return;
  if (auto refusal = _require(QStringLiteral("sell"))) {
    _atCounter(*refusal);
    return;
  }
  // A product deleted while the invoice was held is no longer sold: its lines stay behind, as
  // deleting a product takes its lines out of the live cart, and the message names it. An
  // invoice left with nothing is dropped and the cart is kept as it is.
  QSet<qint64> ids;
  for (const CartLine& l : found->lines) ids.insert(l.product.id);
  QSet<qint64> active;
  if (const ActionResult read = _guard([&] { active = database_.activeProductIds(ids); });
      !read) {
    _atCounter(read);
    return;
  }
  const HeldInvoice restored = *found;
  heldInvoices_.erase(found);
  QList<CartLine> kept;
  QStringList dropped;
  for (const CartLine& l : restored.lines) {
    if (active.contains(l.product.id)) {
      kept.append(l);
    } else if (!dropped.contains(l.product.name)) {
      dropped.append(l.product.name);
    }
  }
  // The cashier sees a cart smaller than the one held, or none: the counter says why.
  const auto sayWhy = [this](const QString& sentence) {
    _message(sentence);
    _atCounter(_failure(sentence, true));
  };
  const QString names = dropped.join(texts::kNamesSeparator);
  if (kept.isEmpty()) {
    sayWhy(texts::kHeldDroppedPrefix + names);
    return;
  }
  if (!cart_.isEmpty()) _holdCurrentInvoice();
  cart_ = _copyLines(kept);
  if (dropped.isEmpty()) {
    _message(texts::kHeldRestored);
  } else {
    sayWhy(texts::kHeldRestoredWithoutPrefix + names);
  }
}

ActionResult AppController::removeHeldInvoice(const HeldInvoice& invoice) {
  if (auto refusal = _require(QStringLiteral("delete_invoice"))) return _atCounter(*refusal);
  heldInvoices_.removeIf([&](const HeldInvoice& h) { return h.id == invoice.id; });
  _message(texts::kHeldRemoved);
  return {};
}

void AppController::cancelInvoice() {
  if (auto refusal = _require(QStringLiteral("cancel_invoice"))) {
    _atCounter(*refusal);
    return;
  }
  cart_.clear();
  _message(texts::kInvoiceCancelled);
}

// ---- Session ------------------------------------------------------------------------------

bool AppController::login(const QString& username, const QString& password) {
  return signIn(username, password).ok;
}

int AppController::_waitSeconds(int locks) {
  // 30 s, then twice as long for each lock that follows, up to 16 minutes.
  return kFirstWaitSeconds << std::clamp(locks - 1, 0, kLongestWaitDoublings);
}

qint64 AppController::_secondsLeft(const AttemptThrottle& t) {
  const auto left = t.until - platform::clock().now();
  if (left <= std::chrono::seconds(0)) return 0;
  return std::chrono::ceil<std::chrono::seconds>(left).count();
}

int AppController::_wrongAttempts(const AttemptThrottle& t) {
  // Each wait began after kAttemptsBeforeWait wrong passwords; the count starts afresh only
  // with the right one.
  return t.failures + t.locks * kAttemptsBeforeWait;
}

bool AppController::_countFailure(AttemptThrottle& t) {
  if (++t.failures < kAttemptsBeforeWait) return false;
  ++t.locks;
  t.until = platform::clock().now() + std::chrono::seconds(_waitSeconds(t.locks));
  t.failures = 0;
  return true;
}

bool AppController::_boundWait(AttemptThrottle& t) {
  // A wait ends at most its own length from now: an end further ahead was set against a clock
  // that has since been put back, and would otherwise last as long as the jump.
  const platform::TimePoint now = platform::clock().now();
  const auto length = std::chrono::seconds(t.locks > 0 ? _waitSeconds(t.locks) : 0);
  if (t.until <= now + length) return false;
  t.until = now + length;
  return true;
}

namespace {

const QString kThrottleSettingPrefix = QStringLiteral("password_wait.");
// Older releases kept a count under every name typed at sign-in.
const QString kTypedNameThrottlePrefix = QStringLiteral("password_wait.sign_in:");

// A typed login name as the audit row of a wait names it; a stranger's text is cut short.
constexpr int kAuditedNameLength = 64;

QString waitAuditValue(const QString& username, int wrongAttempts, qint64 waitSeconds) {
  QJsonObject value;
  if (!username.isNull()) {
    value.insert(QStringLiteral("username"), username.left(kAuditedNameLength));
  }
  value.insert(QStringLiteral("wrong_attempts"), wrongAttempts);
  value.insert(QStringLiteral("wait_seconds"), waitSeconds);
  return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

}  // namespace

QString AppController::_signInThrottleKey(std::optional<qint64> loginId) {
  return loginId ? QStringLiteral("login:") + QString::number(*loginId)
                 : QStringLiteral("login:other");
}

namespace {

// "failures,locks,until (seconds since the epoch)", as _throttle reads it back.
QString throttleText(int failures, int locks, platform::TimePoint until) {
  const qint64 seconds =
      std::chrono::duration_cast<std::chrono::seconds>(until.time_since_epoch()).count();
  return QString::number(failures) + QLatin1Char(',') + QString::number(locks) +
         QLatin1Char(',') + QString::number(seconds);
}

}  // namespace

void AppController::_storeThrottle(const QString& key, const AttemptThrottle& t) const {
  database_.upsertSetting(kThrottleSettingPrefix + key, throttleText(t.failures, t.locks, t.until),
                          QStringLiteral("string"));
}

QString AppController::_countWrongPassword(const QString& key, std::optional<qint64> userId,
                                           const QString& lockAction, const QString& entityId,
                                           const QString& username) {
  AttemptThrottle& t = _throttle(key);
  const bool waits = _countFailure(t);
  const ActionResult kept = _guard([&] {
    if (!waits) {
      _storeThrottle(key, t);
      return;
    }
    // The wait and its audit row in one transaction: a kill between two writes left waits that
    // no row explained.
    database_.upsertSettingWithAudit(kThrottleSettingPrefix + key,
                                     throttleText(t.failures, t.locks, t.until), userId,
                                     lockAction, QStringLiteral("user"), entityId,
                                     waitAuditValue(username, _wrongAttempts(t), _secondsLeft(t)));
  });
  if (kept) return {};
  // The count (and the wait it began) stays in memory for this run; a restart would forget it,
  // so the person at the till is told that the attempt was not recorded.
  return kept.logged ? texts::kAttemptNotRecorded : texts::kAttemptNotRecordedNotLogged;
}

AppController::AttemptThrottle& AppController::_throttle(const QString& key) const {
  auto found = throttles_.find(key);
  if (found == throttles_.end()) {
    AttemptThrottle t;
    // "failures,locks,until (seconds since the epoch)"; anything else counts as no count.
    try {
      const QStringList parts =
          database_.setting(kThrottleSettingPrefix + key, QString()).split(QLatin1Char(','));
      bool ok[3] = {false, false, false};
      if (parts.size() == 3) {
        const int failures = parts[0].toInt(&ok[0]);
        const int locks = parts[1].toInt(&ok[1]);
        const qint64 until = parts[2].toLongLong(&ok[2]);
        if (ok[0] && ok[1] && ok[2] && failures >= 0 && locks >= 0 && until >= 0) {
          t.failures = failures;
          t.locks = locks;
          t.until = platform::TimePoint(std::chrono::seconds(until));
        }
      }
    } catch (const std::exception&) {
      // An unreadable store starts from no count; the password check itself still runs.
    }
    found = throttles_.insert(key, t);
  }
  if (_boundWait(*found)) {
    try {
      _storeThrottle(key, *found);
    } catch (const std::exception&) {
      // The cut wait holds for this run; the next start cuts the stored end again.
    }
  }
  return *found;
}

void AppController::_forgetThrottle(const QString& key) {
  throttles_.remove(key);
  // The row goes with the count: nothing of a login's wrong passwords stays once the right
  // one is given.
  _guard([&] { database_.deleteSetting(kThrottleSettingPrefix + key); });
}

void AppController::_forgetTypedNameThrottles() {
  database_.deleteSettingsWithPrefix(kTypedNameThrottlePrefix);
}

ActionResult AppController::signIn(const QString& username, const QString& password) {
  const QString name = username.trimmed();
  const bool counted = !name.isEmpty() && !password.trimmed().isEmpty();
  // Wrong passwords are counted per login; every name that is no login shares one count, so
  // that what a stranger types leaves no row of its own.
  std::optional<qint64> loginId;
  QString throttleKey;
  if (counted) {
    const ActionResult looked = _guard([&] { loginId = database_.userIdByUsername(name); });
    if (!looked) return looked;
    throttleKey = _signInThrottleKey(loginId);
    if (const qint64 left = _secondsLeft(_throttle(throttleKey))) {
      // Refused within the wait without a row: the wait's start was recorded once.
      const QString text = texts::waitAfterWrongPasswords(left);
      _message(text);
      return _failure(text, true);
    }
  }
  std::optional<UserSession> user;
  const ActionResult r = _guard([&] { user = database_.authenticateUser(username, password); });
  if (!r) return r;
  if (!user) {
    ActionResult refused = _failure(texts::kLoginFailed, true);
    if (counted) {
      refused.notRecorded =
          _countWrongPassword(throttleKey, loginId, QStringLiteral("user_login_locked"),
                              loginId ? QString::number(*loginId) : QString(), name);
    }
    _message(refused.refusalSentence(texts::kLoginFailed));
    return refused;
  }
  if (counted) _forgetThrottle(throttleKey);
  const bool sameUser = session_ && session_->id == user->id;
  session_ = user;
  loggedIn_ = true;
  priceApproval_.reset();
  holdPriceApproval_ = false;
  if (!sameUser) _clearGatedLists();
  _leaveClosedModule();
  _reloadModuleLists();
  notifyListeners();
  return {};
}

void AppController::logout() {
  session_.reset();
  loggedIn_ = false;
  priceApproval_.reset();
  holdPriceApproval_ = false;
  cart_.clear();
  activeModule_ = QStringLiteral("home");
  // Nothing that the user who left could see stays in memory for whoever signs in next.
  _clearGatedLists();
  _message(texts::kLoggedOut);
}

bool AppController::verifyManagerPassword(const QString& password) {
  return checkManagerPassword(password).ok;
}

ActionResult AppController::checkManagerPassword(const QString& password,
                                                 std::optional<PriceApprovalTarget> target) {
  const qint64 asker = _actingUser();
  const QString askerId = QString::number(asker);
  const QString throttleKey = QStringLiteral("manager:") + askerId;
  if (const qint64 left = _secondsLeft(_throttle(throttleKey))) {
    // Within the wait even the right password is refused: guessing gains nothing. No row: the
    // wait's start was recorded once.
    const QString text = texts::waitAfterWrongPasswords(left);
    _message(text);
    return _failure(text, true);
  }
  std::optional<qint64> manager;
  const ActionResult read = _guard([&] { manager = database_.verifyPassword(password); });
  if (!read) return read;
  if (!manager) {
    ActionResult refused = _failure(QString(), true);  // the unlock dialog says it is wrong
    refused.notRecorded = _countWrongPassword(throttleKey, asker,
                                              QStringLiteral("manager_password_locked"), askerId,
                                              QString());
    if (!refused.notRecorded.isEmpty()) _message(refused.notRecorded);
    return refused;
  }
  _forgetThrottle(throttleKey);
  priceApproval_ = PriceApproval{*manager, std::move(target)};
  return {};
}

QString AppController::managerPasswordWaitText() const {
  const qint64 left =
      _secondsLeft(_throttle(QStringLiteral("manager:") + QString::number(_actingUser())));
  return left > 0 ? texts::waitAfterWrongPasswords(left) : QString();
}

ActionResult AppController::setManualWeight(double kg) {
  // A weight of nothing (0, -1) would stand on the card as a reading no tap can ever sell.
  if (!(kg > 0)) {
    _message(texts::kManualWeightAboveZero);
    return _atCounter(_failure(texts::kManualWeightAboveZero, true));
  }
  // A weight no scale shows (a typed 1e20) would be sold as such.
  if (!value_limits::withinQuantity(kg)) {
    _message(QString::fromUtf8(store_texts::kCheckEnteredNumbers));
    return _atCounter(_failure(statusMessage_, true));
  }
  try {
    scaleService_->setManualWeight(kg);
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    ActionResult failed = _failure(text, false);
    failed.logged = _reportError(text);
    return _atCounter(failed);
  }
  return {};
}
