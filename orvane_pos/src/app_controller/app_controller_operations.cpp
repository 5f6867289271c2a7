// AppController: back-office and side operations: catalog, people and money, daily
// shortages, users, main settings, documents, updates and the point of sale's scale link.
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <chrono>

#include "app_controller/app_controller.h"
#include "app_controller/controller_texts.h"
#include "platform/clock.h"

namespace texts = controller_texts;

namespace {

// Reads the time from platform::clock() rather than from Qt, and keeps whole milliseconds since
// the epoch. For example, 1.2345 s past the epoch becomes 1234 ms, which is then turned into a
// local QDateTime.
QDateTime nowLocal() {
  const auto now = platform::clock().now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

// Reported as both the current and the latest version in the placeholder and refusal results of
// the update check. Those results therefore never show a newer version.
const QString kCurrentVersion = QStringLiteral("1.0.40");

}  // namespace

// ---- Catalog and stock --------------------------------------------------------------------

ActionResult AppController::saveCatalogProduct(qint64 categoryId, const QString& imageToken,
                                               const QString& name,
                                               const std::optional<Product>& existing,
                                               SaleType saleType, double boxWeightKg,
                                               double purchasePrice, double salePrice,
                                               double stockBoxes, double stockKg,
                                               int shelfLifeDays) {
  // Each action checks its right first and returns the refusal before any store write. The rest
  // runs inside _guard, and the ActionResult that _guard produces is what the caller gets.
  if (auto refusal = _require(QStringLiteral("manage_products"))) return *refusal;
  return _guard([&] {
    AppDatabase::SaveProductArgs args;
    args.categoryId = categoryId;
    args.imageToken = imageToken;
    args.name = name;
    // productId is left unset for a new product. The same existing flag chooses between the added
    // and the edited message at the end.
    if (existing) args.productId = existing->id;
    args.saleType = saleType;
    args.boxWeightKg = boxWeightKg;
    args.purchasePrice = purchasePrice;
    args.price = salePrice;
    args.stockBoxes = stockBoxes;
    args.stockKg = stockKg;
    args.shelfLifeDays = shelfLifeDays;
    args.actingUser = _actingUser();
    database_.saveProduct(args);
    // The reloads come after saveProduct, so the lists read the row just written.
    _reloadCategories();
    _reloadProducts();
    _refreshSideData(false, false);
    _message(existing ? texts::kProductEdited : texts::kProductAdded);
  });
}

ActionResult AppController::deleteCatalogProduct(const Product& product) {
  if (auto refusal = _require(QStringLiteral("manage_products"))) return *refusal;
  return _guard([&] {
    database_.deleteProduct(product.id, _actingUser());
    // Cart lines for the deleted product are dropped, so the cart no longer holds a product the
    // catalog has removed.
    cart_.removeIf([&](const CartLine& l) { return l.product.id == product.id; });
    _reloadProducts();
    _refreshSideData(false, false);
    _message(texts::kProductDeleted);
  });
}

ActionResult AppController::saveProductCategory(const std::optional<ProductCategory>& existing,
                                                const QString& colorHex, const QString& name) {
  if (auto refusal = _require(QStringLiteral("manage_products"))) return *refusal;
  return _guard([&] {
    // When there is no existing category, nullopt is passed, which the store takes as a new
    // category.
    database_.saveProductCategory(existing ? std::optional(existing->id) : std::nullopt,
                                  colorHex, name, _actingUser());
    _reloadCategories();
    _reloadProducts();
    _message(existing ? texts::kCategoryEdited : texts::kCategoryAdded);
  });
}

ActionResult AppController::deleteProductCategory(const ProductCategory& category) {
  if (auto refusal = _require(QStringLiteral("manage_products"))) return *refusal;
  return _guard([&] {
    database_.deleteProductCategory(category.id, _actingUser());
    // The selection is cleared before the reloads, so it no longer names the deleted category's
    // id.
    if (selectedCategoryId_ == category.id) selectedCategoryId_ = 0;
    _reloadCategories();
    _reloadProducts();
    _message(texts::kCategoryDeleted);
  });
}

ActionResult AppController::addIncoming(const Product& product, const QString& supplierName,
                                        double boxWeightKg, double boxes, double purchasePrice) {
  if (auto refusal = _require(QStringLiteral("manage_inventory"))) return *refusal;
  return _guard([&] {
    // The supplier name, box weight, box count and purchase price all go to the store as given;
    // nothing is checked here.
    database_.addIncoming(product.id, supplierName, boxWeightKg, boxes, purchasePrice,
                          _actingUser());
    _reloadProducts();
    _refreshSideData(false, true);
    _message(texts::kIncomingAdded);
  });
}

// ---- People and money ---------------------------------------------------------------------

ActionResult AppController::addCustomer(const QString& address, const QString& name,
                                        const QString& phone, double debtLimit) {
  if (auto refusal = _require(QStringLiteral("manage_customers"))) return *refusal;
  return _guard([&] {
    database_.addCustomer(name, phone, address, debtLimit, _actingUser());
    // The second refresh flag is set only while the purchases module is the active one.
    _refreshSideData(false, activeModule_ == QStringLiteral("purchases"));
    _message(texts::kCustomerAdded);
  });
}

ActionResult AppController::payDebt(const Customer& customer, double amount) {
  // A payment of nothing (0, negative, not a number) is the store's refusal: nothing is
  // written and the payment dialog says why instead of closing as if it had been recorded.
  if (auto refusal = _require(QStringLiteral("manage_debts"))) return *refusal;
  return _guard([&] {
    database_.payDebt(customer.id, amount, _actingUser());
    _refreshSideData(false, false);
    _message(texts::kDebtPaid);
  });
}

ActionResult AppController::addExpense(const QString& categoryName, const QString& notes,
                                       double amount) {
  if (auto refusal = _require(QStringLiteral("manage_expenses"))) return *refusal;
  return _guard([&] {
    database_.addExpense(categoryName, amount, notes, _actingUser());
    _refreshSideData(false, true);
    _message(texts::kExpenseAdded);
  });
}

ActionResult AppController::addManualCashTotals(const QString& notes, double expenseAmount,
                                                double incomeAmount) {
  if (auto refusal = _require(QStringLiteral("manage_expenses"))) return *refusal;
  // The negated comparisons are true for 0, negative numbers and NaN. So the entry is refused
  // unless at least one amount is above zero. For example, expense 0 and income 50 passes, while
  // both 0 or both NaN is refused with no write.
  if (!(expenseAmount > 0) && !(incomeAmount > 0)) {
    _message(texts::kEnterCashAmount);
    return _failure(texts::kEnterCashAmount, true);
  }
  return _guard([&] {
    // Note the argument order: income comes first and expense second. Only the notes are trimmed.
    database_.addManualCashEntries(incomeAmount, expenseAmount, notes.trimmed(), _actingUser());
    _refreshSideData(false, activeModule_ == QStringLiteral("purchases"));
    _message(texts::kCashTotalsAdded);
  });
}

// ---- Daily shortages ----------------------------------------------------------------------

ActionResult AppController::saveDailyShortage(const QList<DailyShortageItem>& items,
                                              const QString& notes, const QString& phone,
                                              const QDateTime& recordDate,
                                              const QDateTime& requiredDate,
                                              const QString& shopperName, ShortageStatus status,
                                              std::optional<qint64> id) {
  // Passing an id means updating an existing record, so the update right is asked for. Without an
  // id the create right is asked for.
  const QString right = id ? QStringLiteral("daily_shortages.update")
                           : QStringLiteral("daily_shortages.create");
  if (auto refusal = _require(right)) return *refusal;
  return _guard([&] {
    database_.saveDailyShortage(id, shopperName, phone, recordDate, requiredDate, status, notes,
                                items, _actingUser());
    _refreshSideData(false, true);
    _message(id ? texts::kShortageUpdated : texts::kShortageSaved);
  });
}

ActionResult AppController::changeDailyShortageStatus(const DailyShortage& record,
                                                      ShortageStatus status) {
  // Cancelling needs both the change-status right and the delete right. Any other status needs
  // only the first.
  if (auto refusal = _require(QStringLiteral("daily_shortages.change_status"))) return *refusal;
  // Cancelling a record is its own right.
  if (status == ShortageStatus::cancelled) {
    if (auto refusal = _require(QStringLiteral("daily_shortages.delete"))) return *refusal;
  }
  return _guard([&] {
    database_.changeDailyShortageStatus(record.id, status, _actingUser());
    _refreshSideData(false, true);
    // The message is the prefix followed by the readable label of the new status.
    _message(texts::kStatusChangedPrefix + labelOf(status));
  });
}

ActionResult AppController::duplicateDailyShortage(const DailyShortage& record) {
  if (auto refusal = _require(QStringLiteral("daily_shortages.create"))) return *refusal;
  return _guard([&] {
    database_.duplicateDailyShortage(record.id, _actingUser());
    _refreshSideData(false, true);
    _message(texts::kShortageDuplicated);
  });
}

ActionResult AppController::convertShortageToPurchase(const DailyShortage& record) {
  if (auto refusal = _require(QStringLiteral("daily_shortages.convert_to_purchase"))) {
    return *refusal;
  }
  return _guard([&] {
    database_.convertShortageToPurchase(record, _actingUser());
    // Converting to a purchase is the only shortage action here that sets both refresh flags.
    _refreshSideData(true, true);
    _message(texts::kShortageConverted);
  });
}

ActionResult AppController::printDailyShortage(const DailyShortage& record) {
  if (auto refusal = _require(QStringLiteral("daily_shortages.print"))) return *refusal;
  // path lives outside the lambda so the guarded body can hand it back. If the PDF save does not
  // complete, path stays empty and so does r.path.
  QString path;
  ActionResult r = _guard([&] {
    path = receiptService_->saveDailyShortagePdf(settings_, record, session_);
    _message(texts::kShortagePdfPrefix + path);
  });
  r.path = path;
  return r;
}

// ---- Users and main settings --------------------------------------------------------------

ActionResult AppController::saveUser(const std::optional<ManagedUser>& existing, bool active,
                                     const QString& name, const QString& password,
                                     const QSet<QString>& permissionNames, qint64 roleId,
                                     const QString& username) {
  if (auto refusal = _require(QStringLiteral("manage_users"))) return *refusal;
  // The guarded lambda returns void, so a refusal found inside it is carried out through
  // roleRefusal. That refusal then replaces the guard's result.
  std::optional<ActionResult> roleRefusal;
  ActionResult r = _guard([&] {
    // Giving a role or direct permissions (a new user gets a role) needs the roles right too,
    // so that a user manager cannot hand out more than they were given.
    bool changesRights = true;
    if (existing) {
      for (const ManagedUser& stored : database_.managedUsers()) {
        if (stored.id != existing->id) continue;
        // Comparing the two sets ignores order. Only a different role or a different set of extra
        // permissions needs the roles right.
        changesRights =
            stored.roleId != roleId || stored.extraPermissions != permissionNames;
        break;
      }
    }
    if (changesRights) {
      roleRefusal = _require(QStringLiteral("manage_roles"));
      // The early return leaves the user unsaved and skips every refresh below.
      if (roleRefusal) return;
    }
    const std::optional<qint64> userId = existing ? std::optional(existing->id) : std::nullopt;
    // The names are sorted so the stored list has a fixed order whatever order the QSet iterates
    // in.
    QStringList names(permissionNames.cbegin(), permissionNames.cend());
    names.sort();
    database_.saveUser(userId, name, username, password, roleId, active, names, _actingUser());
    // The signed-in user keeps a session that matches what is now stored.
    if (userId && session_ && session_->id == *userId) {
      session_ = database_.sessionForUser(*userId);
      loggedIn_ = session_.has_value();
    }
    if (userId && *userId == 1) _reloadSetupRights();
    _leaveClosedModule();
    _refreshSideData(true, false);
    _message(existing ? texts::kUserEdited : texts::kUserAdded);
  });
  if (roleRefusal) return *roleRefusal;
  return r;
}

ActionResult AppController::saveMainSettings(const QString& marketName, const QString& phone,
                                             const QString& printerName,
                                             const QStringList& printers) {
  if (auto refusal = _require(QStringLiteral("manage_settings"))) return *refusal;
  // Printer names are trimmed, and empty names and duplicates are dropped, keeping the first-seen
  // order. For example, [" A", "A", "", "B"] becomes ["A", "B"].
  QStringList cleaned;
  for (const QString& p : printers) {
    const QString t = p.trimmed();
    if (!t.isEmpty() && !cleaned.contains(t)) cleaned.append(t);
  }
  const QString market = marketName.trimmed();
  QString printer = printerName.trimmed();
  // An empty printer name takes the first cleaned printer. With no printers listed, it stays
  // empty.
  if (printer.isEmpty() && !cleaned.isEmpty()) printer = cleaned.first();
  // The current scale port is kept. An empty market name is replaced by
  // AppSettings::defaultMarketName().
  const AppSettings next = settings_.copyWith(
      settings_.scalePort, market.isEmpty() ? AppSettings::defaultMarketName() : market,
      phone.trimmed(), printer);
  return _guard([&] {
    // One transaction: the printer, the printer list and the reset scale list together.
    database_.saveMainSettings(next, cleaned);
    // settings_ is assigned only after the store call, so the in-memory copy follows what was
    // written.
    settings_ = next;
    // The active scale link is read again after the save, and the running scale is stopped before
    // any restart. Without the stop, the old link would keep running beside the new one.
    activeScaleSettings_ = database_.activeScaleSettings();
    scaleService_->stop();
    // Without a stored link the scale stays stopped until the next start-up.
    if (activeScaleSettings_) _startScale(activeScaleSettings_);
    _message(texts::kMainSettingsSaved);
  });
}

// ---- Documents ----------------------------------------------------------------------------

ActionResult AppController::exportExcel() {
  if (auto refusal = _require(QStringLiteral("export_reports"))) return *refusal;
  QString path;
  ActionResult r = _guard([&] {
    // The same pattern as the shortage PDF: the file path written by the export is returned in
    // r.path and stays empty if the export fails.
    path = exportService_->exportDailyExcel();
    _message(texts::kExportedPrefix + path);
  });
  r.path = path;
  return r;
}

// ---- Updates ------------------------------------------------------------------------------

UpdateCheckResult AppController::checkForUpdates(bool manual) {
  return _checkForUpdates(manual, false);
}

UpdateCheckResult AppController::retryUpdate() { return _checkForUpdates(true, true); }

UpdateCheckResult AppController::_checkForUpdates(bool manual, bool retry) {
  // A call made while a check is running gets the last result if there is one. Otherwise it gets a
  // placeholder marked unsuccessful, with no update and both versions equal to kCurrentVersion.
  if (checkingUpdates_) {
    if (lastUpdateResult_) return *lastUpdateResult_;
    UpdateCheckResult running;
    running.success = false;
    running.updateAvailable = false;
    running.currentVersion = kCurrentVersion;
    running.latestVersion = kCurrentVersion;
    running.message = texts::kUpdateCheckRunning;
    running.kind = QStringLiteral("installer");
    return running;
  }
  // A check the user asks for installs what it finds; the silent start-up check is the
  // program's own and runs whoever is signed in.
  if (manual) {
    // Only the manual check asks for the settings right. The refusal result leaves success and
    // updateAvailable at their defaults.
    if (auto refusal = _require(QStringLiteral("manage_settings"))) {
      UpdateCheckResult refused;
      refused.currentVersion = kCurrentVersion;
      refused.latestVersion = kCurrentVersion;
      refused.message = refusal->errorText;
      refused.kind = QStringLiteral("installer");
      return refused;
    }
  }
  checkingUpdates_ = true;
  // The guard clears the busy flag on every exit, including an exception from checkAndDownload.
  // The explicit clear after the check ends the busy state before the install step.
  const auto busy = qScopeGuard([this] { checkingUpdates_ = false; });
  // A manual check notifies listeners right away, so the busy state can be shown during the wait.
  if (manual) notifyListeners();

  // The check waits in a local event loop; it reports every failure as its result.
  // A retry fetches again even a download refused before.
  UpdateCheckResult result = updateService_->checkAndDownload(retry);
  lastUpdateResult_ = result;
  checkingUpdates_ = false;
  // A download refused during the check is recorded as the last attempt.
  try {
    // Reading the last attempt can throw. That error is reported and the check goes on with its
    // result.
    lastUpdateAttempt_ = updateService_->lastAttempt();
  } catch (const std::exception& e) {
    _reportError(QString::fromUtf8(e.what()));
  }

  // A file counts only when an update is available, a path was given and that file still exists on
  // disk.
  const bool haveFile = result.updateAvailable && result.downloadedFile &&
                        QFileInfo::exists(*result.downloadedFile);
  // alreadyTried is consulted only on a normal check. A retry installs the file even if it was
  // tried before.
  if (haveFile && !retry && updateService_->alreadyTried(result)) {
    // A patch that leaves the version as it was would otherwise be applied at every start.
    _message(texts::kUpdateAlreadyTried);
  } else if (haveFile) {
    try {
      // The success message is shown only when _installUpdate returns without throwing. A thrown
      // error gives the auto-install failure message instead.
      _installUpdate(*result.downloadedFile, result.latestVersion);
      _message(texts::kUpdateDownloadedPrefix + result.latestVersion +
               texts::kUpdateDownloadedSuffix);
    } catch (const std::exception& e) {
      _reportError(QString::fromUtf8(e.what()));
      _message(texts::kUpdateAutoInstallFailed);
    }
  } else if (manual || result.updateAvailable) {
    _message(result.message);
  }
  // Every path past the busy check ends here, so listeners see the cleared flag and the new
  // result.
  notifyListeners();
  return result;
}

void AppController::_installUpdate(const QString& file, const QString& version) {
  // The attempt is remembered also when the install fails; the panel shows it either way.
  const auto remembered = qScopeGuard([this] {
    try {
      lastUpdateAttempt_ = updateService_->lastAttempt();
    } catch (const std::exception& e) {
      _reportError(QString::fromUtf8(e.what()));
    }
  });
  updateService_->installDownloadedUpdate(file, version);
}

bool AppController::installDownloadedUpdate() {
  // A refusal gives false with no message added here.
  if (auto refusal = _require(QStringLiteral("manage_settings"))) return false;
  // The install relies on the result of an earlier check. It needs that check's downloaded file to
  // still exist on disk.
  const bool haveFile = lastUpdateResult_ && lastUpdateResult_->downloadedFile &&
                        QFileInfo::exists(*lastUpdateResult_->downloadedFile);
  if (!haveFile) {
    _message(texts::kNoUpdateFile);
    return false;
  }
  try {
    _installUpdate(*lastUpdateResult_->downloadedFile, lastUpdateResult_->latestVersion);
  } catch (const std::exception& e) {
    _reportError(QString::fromUtf8(e.what()));
    _message(texts::kInstallerFailed);
    return false;
  }
  _message(texts::kInstallerStarted);
  return true;
}

// ---- The point of sale's scale link -------------------------------------------------------

ScaleConnectionSettings AppController::_normalizeScaleConnection(
    const ScaleConnectionSettings& s) {
  ScaleConnectionSettings out = s;
  QString port = s.portName.trimmed();
  const QString lower = port.toLower();
  QString protocol = s.protocolType;
  // A scheme prefix overrides the given protocolType. Any other port keeps the protocol it came
  // with.
  if (lower.startsWith(QStringLiteral("helper://"))) {
    protocol = QStringLiteral("helper");
  } else if (lower.startsWith(QStringLiteral("tcp://"))) {
    protocol = QStringLiteral("network");
    // The link reads the address after a lower-case scheme; "TCP://" typed in capitals must
    // name the same scale. The host and port keep their letters.
    port = QStringLiteral("tcp://") + port.mid(6);
  }
  const QString name = s.name.trimmed();
  out.name = name.isEmpty() ? texts::kPosScaleDefaultName : name;
  const bool direct =
      protocol == QStringLiteral("network") || protocol == QStringLiteral("helper");
  // COM names are matched in capitals without colons; a device path of this system
  // ("/dev/ttyUSB0", "/dev/serial/by-path/...:1.0") names a file and stays as typed.
  if (!direct && !port.startsWith(QLatin1Char('/'))) port = port.toUpper().remove(QLatin1Char(':'));
  out.portName = port;
  out.protocolType = protocol;
  // Direct links carry no baud rate. A serial rate below 1 becomes 9600, so 0 gives 9600 while
  // 19200 is kept.
  out.baudRate = direct ? 0 : (s.baudRate < 1 ? 9600 : s.baudRate);
  // Empty or non-positive fields get defaults: 8 data bits, 1 stop bit, parity "none",
  // defaultWeightPattern() and unit "kg". This way a stored link never has blank framing.
  out.dataBits = s.dataBits > 0 ? s.dataBits : 8;
  out.stopBits = s.stopBits > 0 ? s.stopBits : 1;
  const QString parity = s.parity.trimmed();
  out.parity = parity.isEmpty() ? QStringLiteral("none") : parity;
  const QString pattern = s.weightRegex.trimmed();
  out.weightRegex = pattern.isEmpty() ? defaultWeightPattern() : pattern;
  const QString unit = s.unit.trimmed();
  out.unit = unit.isEmpty() ? QStringLiteral("kg") : unit;
  return out;
}

// The port is passed raw and cleaned by the normalizer. For example, ("com4", 0) gives port "COM4"
// at 9600.
ScaleConnectionSettings AppController::serialScaleLink(const QString& port, int baudRate) {
  ScaleConnectionSettings link;
  link.name = texts::kPosScaleDefaultName;
  link.portName = port;
  link.protocolType = QStringLiteral("serial");
  link.baudRate = baudRate;
  return _normalizeScaleConnection(link);
}

ScaleConnectionSettings AppController::networkScaleLink(const QString& address) {
  const QString typed = address.trimmed();
  ScaleConnectionSettings link;
  link.name = texts::kPosScaleDefaultName;
  link.portName = typed.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)
                      ? typed
                      : QStringLiteral("tcp://") + typed;
  link.protocolType = QStringLiteral("network");
  return _normalizeScaleConnection(link);
}

ScaleConnectionSettings AppController::scaleLinkForPort(const QString& typedPort, int baudRate) {
  // "host:port" names a network scale; "COM3:" (or "COM3:9600") stays a serial port.
  static const QRegularExpression hostAndPort(QStringLiteral("^[^\\s:/\\\\]+:\\d{1,5}$"));
  static const QRegularExpression comPort(QStringLiteral("^COM\\d+:"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString port = typedPort.trimmed();
  if (port.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive) ||
      (hostAndPort.match(port).hasMatch() && !comPort.match(port).hasMatch())) {
    return networkScaleLink(port);
  }
  return serialScaleLink(port, baudRate);
}

ActionResult AppController::savePosScaleSettings(const ScaleConnectionSettings& link,
                                                 const BarcodeScaleSettings& barcodeSettings) {
  if (auto refusal = _require(QStringLiteral("manage_settings"))) return *refusal;
  return _guard([&] {
    ScaleConnectionSettings normalized = _normalizeScaleConnection(link);
    // The id returned by the store is copied into the active link. A link that never recorded a
    // success gets the current local time.
    const qint64 id = database_.saveScaleSettings(normalized);
    normalized.id = id;
    if (!normalized.lastSuccessAt) normalized.lastSuccessAt = nowLocal();
    activeScaleSettings_ = normalized;
    database_.saveBarcodeScaleSettings(barcodeSettings);
    barcodeScaleSettings_ = barcodeSettings;
    // Only a serial link writes its port into AppSettings. Other protocols store the settings
    // unchanged.
    if (normalized.protocolType == QStringLiteral("serial")) {
      const AppSettings next = settings_.copyWith(normalized.portName);
      database_.updateSettings(next);
      settings_ = next;
    } else {
      database_.updateSettings(settings_);
    }
    // The adopted link is logged under its normalized port together with its raw sample.
    database_.addScaleLog(QStringLiteral("info"), texts::kPosScaleAdopted, normalized.portName,
                          normalized.rawSample);
    scaleService_->stop();
    // The scale restarts with the link just stored, replacing whichever link was running.
    _startScale(activeScaleSettings_);
    _message(texts::kPosScaleLinked);
  });
}

void AppController::testPosScaleConnection(
    const ScaleConnectionSettings& link, std::function<void(const BarcodeScaleSyncResult&)> done) {
  // The answer always comes later through the event loop, as the probe's does.
  const auto answer = [this, done](BarcodeScaleSyncResult result) {
    QMetaObject::invokeMethod(
        this, [done, result] { if (done) done(result); }, Qt::QueuedConnection);
  };
  if (auto refusal = _require(QStringLiteral("manage_settings"))) {
    answer({false, refusal->errorText});
    return;
  }
  const QString typedPort = link.portName;
  // The probe may answer after the controller is gone. The QPointer makes the callback do nothing
  // in that case.
  QPointer<AppController> self(this);
  const ActionResult started = _guard([&] {
    scaleService_->probe(
        _normalizeScaleConnection(link), [self, typedPort, done](const ScaleProbeResult& probe) {
          if (!self) return;
          BarcodeScaleSyncResult out;
          const ActionResult r = self->_guard([&] {
            self->database_.addScaleLog(
                probe.success ? QStringLiteral("info") : QStringLiteral("error"), probe.message,
                typedPort, probe.rawSample);
            if (probe.success) {
              // The service gives the live link back after a test, so the active link stays
              // the one in use; the tested one becomes active only when it is approved.
              const double weight = probe.reading ? probe.reading->weight : 0.0;
              self->_message(texts::kProbeOkPrefix + QString::number(weight, 'f', 3) +
                             texts::kProbeOkSuffix);
              // A success passes on the controller's status message as it stands after the
              // _message call just above.
              out = {true, self->statusMessage_};
            } else {
              self->_message(probe.message);
              out = {false, probe.message};
            }
          });
          // When the guarded logging fails, its sentence replaces whatever out was set to.
          if (!r) out = {false, r.sentence()};
          // Here done is called directly, at the time the probe's callback runs, not through the
          // queue.
          if (done) done(out);
        });
  });
  // If starting the probe fails, the failure still reaches done later through the queued answer.
  if (!started) answer({false, started.sentence()});
}
