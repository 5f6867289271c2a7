#pragma once
// The scale section of the settings panel: links the point of sale's live weight to a scale,
// a Kalvor label scale through the bridge program, a serial scale (port and speed) or a network
// scale (address and port). The cashier chooses the kind, types the scale's address and code,
// tests that a real reading arrives, and approves the link, which stores it with the
// label-scale settings and restarts live reading. The header shows the live state of the link
// at all times; the panel itself sends nothing to the scale.
#include <QWidget>

#include "models/settings.h"
#include "screens/pos_screen/pos_widgets.h"

class AppController;
class BusyRing;
class ElidedLabel;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct ScaleReading;

// What the status header says about a reading.
struct ScaleLinkStatus {
  QString title;
  QRgb tone;
  QRgb background;
  PosIcon icon;
  QString detail;  // the line under the title
  QString weight;  // e.g. "1.250 كغم"

  static ScaleLinkStatus of(const ScaleReading& reading);
};

class _BarcodeScaleSyncPanel : public PanelCard {
  Q_OBJECT
 public:
  explicit _BarcodeScaleSyncPanel(AppController& controller, QWidget* parent = nullptr);
  ~_BarcodeScaleSyncPanel() override;

  // The kinds of link, in the order of the kind menu.
  enum class LinkKind { bridge, serial, network };

  // The label-scale settings and the link as the fields describe them.
  BarcodeScaleSettings _barcodeSettings() const;
  ScaleConnectionSettings _connectionSettings() const;
  LinkKind linkKind() const;
  void setLinkKind(LinkKind kind);
  // The address the IP field starts with, from the active link and the stored settings.
  static QString initialIp(const AppController& controller);

  // Test a real reading / approve the link. Either does nothing while one of them runs.
  void test();
  void approve();
  bool busy() const { return busy_; }

  // The controller's notification: the buttons; a reading: the header.
  void refresh();
  void refreshReading();

  // The address field: the label scale's IP address, the serial port or "host:port".
  QLineEdit* ipField() const { return ip_; }
  QComboBox* kindBox() const { return kind_; }
  QComboBox* baudBox() const { return baud_; }
  QLabel* addressCaption() const { return addressCaption_; }
  QLineEdit* codeField() const { return scaleCode_; }
  QPushButton* testButton() const { return test_; }
  QPushButton* approveButton() const { return approve_; }
  // The row of the two buttons; the settings panel pins it under the scrolling section.
  QWidget* buttonBar() const { return buttonBar_; }
  ElidedLabel* statusTitle() const { return title_; }
  ElidedLabel* statusDetail() const { return detail_; }
  QLabel* weightLabel() const { return weight_; }
  // Whether the two fields stand side by side (a wide block) or one under the other.
  bool fieldsSideBySide() const;
  // Whether the weight box stands beside the status (a wide panel) or under it.
  bool weightBesideStatus() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setBusy(bool busy);
  void placeByWidth();
  void showKind(LinkKind kind);

  AppController& controller_;
  QComboBox* kind_;
  QComboBox* baud_;
  QWidget* baudBox_;
  QLabel* addressCaption_;
  // What was typed in the address field for each kind, so that changing the kind back and
  // forth loses nothing.
  QStringList addresses_;
  LinkKind shownKind_ = LinkKind::bridge;
  QLineEdit* ip_;
  QLineEdit* scaleCode_;
  bool busy_ = false;

  QWidget* header_;
  QLabel* badge_;
  ElidedLabel* title_;
  ElidedLabel* detail_;
  QLabel* weight_;
  QWidget* fieldsBlock_;
  QBoxLayout* fieldsRow_;
  QList<QWidget*> fieldBoxes_;
  QBoxLayout* headerRow_;
  QBoxLayout* stateRow_;
  QWidget* weightBox_;
  QPushButton* test_;
  QPushButton* approve_;
  QWidget* buttonBar_;
  BusyRing* ring_;
};
