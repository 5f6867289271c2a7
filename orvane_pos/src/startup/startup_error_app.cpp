#include "startup/startup_error_app.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "startup/startup_log.h"
#include "startup/startup_texts.h"

QString StartupErrorApp::logLineText(bool logWritten) {
  // The sentence names the program's logs folder, not a Windows folder name that is no folder
  // here; the folder's real path follows on a line of its own (logFolderText). A right-to-left
  // mark opens the sentence: it is laid out right to left whatever the label's guess.
  return QChar(0x200F) + QString::fromUtf8(logWritten ? startup::kStartupErrorLogLine
                                                      : startup::kStartupErrorLogNotWrittenLine)
                             .replace(QStringLiteral("AppData"), QStringLiteral("السجلات"));
}

QString StartupErrorApp::logFolderText() {
  return QDir::toNativeSeparators(QFileInfo(startup::startupLogPath()).absolutePath());
}

StartupErrorApp::StartupErrorApp(QString error, bool logWritten, QWidget* parent)
    : QWidget(parent), error_(std::move(error)) {
  setObjectName(QStringLiteral("startupErrorApp"));
  setLayoutDirection(Qt::RightToLeft);
  setLocale(QLocale(QLocale::Arabic));
  resize(800, 600);

  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("startupErrorCard"));
  card->setFrameShape(QFrame::StyledPanel);
  card->setFixedWidth(560);

  auto* icon = new QLabel(card);
  icon->setObjectName(QStringLiteral("startupErrorIcon"));
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(56, 56));
  icon->setAlignment(Qt::AlignCenter);

  auto* heading = new QLabel(QString::fromUtf8(startup::kStartupErrorHeading), card);
  heading->setObjectName(QStringLiteral("startupErrorHeading"));
  QFont headingFont = heading->font();
  headingFont.setPixelSize(22);
  headingFont.setWeight(QFont::Black);
  heading->setFont(headingFont);
  heading->setAlignment(Qt::AlignCenter);
  heading->setWordWrap(true);

  auto* logLine = new QLabel(logLineText(logWritten), card);
  logLine->setObjectName(QStringLiteral("startupErrorLogLine"));
  logLine->setTextFormat(Qt::PlainText);
  logLine->setAlignment(Qt::AlignCenter);
  logLine->setWordWrap(true);

  // Where the log is, left to right as a path reads, selectable so that it can be copied as it
  // is; a path longer than the card breaks where it must.
  auto* folder = new QLabel(card);
  folder->setObjectName(QStringLiteral("startupErrorLogFolder"));
  folder->setTextFormat(Qt::PlainText);
  folder->setLayoutDirection(Qt::LeftToRight);
  folder->setAlignment(Qt::AlignCenter);
  folder->setWordWrap(true);
  folder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  folder->setText(logFolderText());
  if (auto* document = folder->findChild<QTextDocument*>()) {
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
  }

  // The error text is laid out left to right and left-aligned whatever its first letters. A
  // label lays out a paragraph in the direction of its text, so an Arabic message (the
  // second-copy refusal) would turn right to left and stand at the right: the selectable
  // label's document is given the direction itself.
  auto* text = new QLabel(card);
  text->setObjectName(QStringLiteral("startupErrorText"));
  text->setTextFormat(Qt::PlainText);
  text->setLayoutDirection(Qt::LeftToRight);
  text->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setText(error_);
  if (auto* document = text->findChild<QTextDocument*>()) {
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
  }

  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(24, 24, 24, 24);
  cardLayout->setSpacing(12);
  cardLayout->addWidget(icon);
  cardLayout->addWidget(heading);
  cardLayout->addWidget(logLine);
  cardLayout->addWidget(folder);
  cardLayout->addWidget(text);

  // The card is centred between stretches, not by an alignment: a layout measures the height of
  // an aligned item for the whole row's width, so the card's wrapped lines, laid out in its 560
  // points, would get too little height and the last of them would be cut.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(card);
  row->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
}
