/*
 * Renders a daily shortage record as a right-to-left A4 PDF and saves it under the user's
 * documents folder. renderDailyShortagePdf points a QPdfWriter at an in-memory buffer and loads
 * the font file once through loadFont. It then draws the title, the market name, the label/value
 * pairs, the notes and the item table through SheetPainter. SheetPainter tracks the current height
 * on the page and lays each Cell out with QTextLayout at the PDF's resolution. It moves rows that
 * do not fit to the next page, splits rows taller than a page between lines, and repeats the table
 * header on each new page once setPageHeader is called. saveDailyShortagePdf names the file from
 * the record number and the clock, and writes the bytes with platform::writeWholeFile.
 */
#include "services/receipt_service.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"

namespace {

const QString kTitle = QString::fromUtf8("سجل النواقص اليومي");
const QString kRecordNumber = QString::fromUtf8("رقم السجل");
const QString kShopper = QString::fromUtf8("المسوّاق / العميل");
const QString kPhone = QString::fromUtf8("الهاتف");
const QString kRecordDate = QString::fromUtf8("تاريخ التسجيل");
const QString kRequiredDate = QString::fromUtf8("تاريخ التجهيز");
const QString kStatus = QString::fromUtf8("الحالة");
const QString kUser = QString::fromUtf8("المستخدم");
const QString kNotesPrefix = QString::fromUtf8("ملاحظات: ");
const QString kColProduct = QString::fromUtf8("المادة");
const QString kColUnit = QString::fromUtf8("الوحدة");
const QString kColQuantity = QString::fromUtf8("الكمية");
const QString kColQuality = QString::fromUtf8("الجودة");
const QString kColNotes = QString::fromUtf8("ملاحظة");

// At 720 units per inch one point is 10 units, so pt(7) of padding is 70 units.
constexpr int kResolution = 720;  // device units per inch: 10 per point
constexpr double kUnitsPerPoint = kResolution / 72.0;
constexpr double kTitleSize = 22;
constexpr double kBodySize = 11;

double pt(double points) { return points * kUnitsPerPoint; }

// Rounds half away from zero to the given decimals; digits are ASCII.
QString fixedText(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  // Outside the long long range the value goes to QString::number instead, without the half-away
  // rounding.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18) {
    return QString::number(value, 'f', decimals);
  }
  const long long n = std::llround(scaled);
  const long long whole = std::llabs(n) / static_cast<long long>(scale);
  const long long frac = std::llabs(n) % static_cast<long long>(scale);
  QString text = (n < 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
  if (decimals > 0) {
    text += QLatin1Char('.') + QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
  }
  return text;
}

// The family and style a font file registers under, loaded once per file. The style is
// named explicitly when drawing so that bold text stays on the same face: the sheet embeds
// one font file only.
struct LoadedFont {
  QString family;
  QString style;
};

// An empty name gives no font. Results, failures included, are cached per file under a mutex, so
// each file is added to the font database at most once per process.
std::optional<LoadedFont> loadFont(const QString& file) {
  if (file.isEmpty()) return std::nullopt;
  static QMutex mutex;
  static QHash<QString, std::optional<LoadedFont>> cache;
  QMutexLocker lock(&mutex);
  const auto it = cache.constFind(file);
  if (it != cache.constEnd()) return *it;
  std::optional<LoadedFont> loaded;
  const int id = QFontDatabase::addApplicationFont(file);
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (id >= 0 && !families.isEmpty()) {
    // The raw font is opened only to read its style name.
    const QRawFont raw(file, 12);
    loaded = LoadedFont{families.first(), raw.isValid() ? raw.styleName() : QString()};
  }
  cache.insert(file, loaded);
  return loaded;
}

// One cell of a row: its text laid out in lines within the cell's width.
struct Cell {
  QString text;
  QFont font;
  Qt::Alignment alignment;
  double x = 0;  // left edge, device units
  double width = 0;
  std::unique_ptr<QTextLayout> layout;
  // lineTops has one more entry than there are lines: two lines of 150 units give {0, 150, 300}.
  std::vector<double> lineTops;  // line i spans lineTops[i] .. lineTops[i + 1]
  // next lets a row that is split over pages resume each cell where the last page stopped.
  int next = 0;                  // first line not drawn yet
};

// padding is kept inside each cell on every side, borders draws a rectangle around each cell, and
// background fills the span of all the cells.
struct RowStyle {
  double padding = 0;
  bool borders = false;
  std::optional<QColor> background;
};

// Lays out and paints rows top to bottom, starting new pages as they fill up.
class SheetPainter {
 public:
  SheetPainter(QPdfWriter& writer, QPainter& painter)
      : writer_(writer), painter_(painter), width_(writer.width()), height_(writer.height()) {}

  double width() const { return width_; }
  // skip may push y_ past the foot of the page; the next row or rule then starts a new page.
  void skip(double units) { y_ += units; }

  // Called at the top of every new page (the table header while the table runs).
  void setPageHeader(std::function<void()> header, double height) {
    pageHeader_ = std::move(header);
    pageHeaderHeight_ = height;
  }

  void rule() {
    // A band one point high: the line is drawn at the current height and the position moves below
    // it.
    ensureSpace(pt(1));
    painter_.save();
    painter_.setPen(QPen(QColor(160, 160, 160), pt(0.8)));
    painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
    painter_.restore();
    y_ += pt(1);
  }

  // Starts a new page unless units fit below the current position.
  void keepSpace(double units) { ensureSpace(units); }

  // The height the cells need when nothing is split.
  double rowHeight(std::vector<Cell>& cells, const RowStyle& style) const {
    double h = 0;
    for (Cell& c : cells) {
      // Lays the cells out as a side effect; layOut works only once per cell, so a later row()
      // reuses this layout.
      layOut(c, style);
      h = std::max(h, c.lineTops.back());
    }
    return h + 2 * style.padding;
  }

  // Paints one row. A row that does not fit in the rest of the page moves to the next one; a
  // row taller than a whole page is split between lines.
  void row(std::vector<Cell>& cells, const RowStyle& style) {
    const double full = rowHeight(cells, style);
    const double pageRoom = height_ - pageHeaderHeight_;
    // A row moves on only if something already stands on this page and the row would fit a whole
    // page below the header. With a page 10000 units high and a header of 500, a 3000-unit row at
    // 8000 moves, while a 12000-unit row starts where it is and is split.
    if (y_ + full > height_ && y_ > pageTop() && full <= pageRoom) newPage();
    bool more = true;
    while (more) {
      // The room left for lines below the current height, with the padding above and below taken
      // off.
      const double room = height_ - y_ - 2 * style.padding;
      double segment = 0;
      more = false;
      std::vector<std::pair<int, int>> ranges;  // lines [first, last) of each cell
      for (Cell& c : cells) {
        const int first = c.next;
        int last = first;
        const int count = static_cast<int>(c.lineTops.size()) - 1;
        // Each cell takes lines while the lines from next to last still fit the room. Cells are
        // cut independently, so a long note can run on after the product name has ended.
        while (last < count && c.lineTops[static_cast<size_t>(last + 1)] -
                                       c.lineTops[static_cast<size_t>(first)] <=
                                   room) {
          ++last;
        }
        // Always place at least one line on a fresh page so that the row makes progress.
        if (last == first && first < count && y_ <= pageTop()) ++last;
        ranges.emplace_back(first, last);
        segment = std::max(segment, c.lineTops[static_cast<size_t>(last)] -
                                        c.lineTops[static_cast<size_t>(first)]);
        if (last < count) more = true;
      }
      const bool placedNothing =
          std::all_of(ranges.begin(), ranges.end(), [](auto r) { return r.first == r.second; });
      // When no cell fits even one line here, a new page is started and the same lines are tried
      // again.
      if (more && placedNothing) {
        newPage();
        more = true;
        continue;
      }
      // The segment is as tall as its tallest cell, so the boxes and borders of all cells line up.
      paintSegment(cells, ranges, style, segment + 2 * style.padding);
      for (size_t i = 0; i < cells.size(); ++i) cells[i].next = ranges[i].second;
      y_ += segment + 2 * style.padding;
      // Lines remain, so the rest continues at the top of the next page, below the repeated
      // header.
      if (more) newPage();
    }
  }

 private:
  // Neither ensureSpace nor row starts a new page while y_ is still at this height, so an
  // oversized row cannot loop over blank pages.
  double pageTop() const { return pageHeaderShown_ ? pageHeaderHeight_ : 0; }

  void ensureSpace(double units) {
    if (y_ + units > height_ && y_ > pageTop()) newPage();
  }

  // The header callback itself calls row(). pageHeaderShown_ is set only afterwards, so the
  // header's own row sees 0 as the page top and does not start yet another page.
  void newPage() {
    if (!writer_.newPage()) throw std::runtime_error("cannot start a new page of the sheet");
    y_ = 0;
    pageHeaderShown_ = false;
    if (pageHeader_) {
      pageHeader_();
      pageHeaderShown_ = true;
    }
  }

  // Lines are measured for the PDF's own resolution, not the screen's.
  void layOut(Cell& c, const RowStyle& style) const {
    // Laid out once; a cell's text, font and width must not change after it has been measured.
    if (c.layout) return;
    c.layout = std::make_unique<QTextLayout>(c.text, c.font, &writer_);
    QTextOption option(c.alignment);
    option.setTextDirection(Qt::RightToLeft);
    // Words without spaces break anywhere rather than running out of the cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    c.layout->setTextOption(option);
    // The line width is at least one unit, so even a very narrow cell can be laid out.
    const double lineWidth = std::max(1.0, c.width - 2 * style.padding);
    double top = 0;
    c.lineTops = {0};
    c.layout->beginLayout();
    for (QTextLine line = c.layout->createLine(); line.isValid(); line = c.layout->createLine()) {
      line.setLineWidth(lineWidth);
      line.setPosition(QPointF(0, top));
      top += line.height();
      c.lineTops.push_back(top);
    }
    c.layout->endLayout();
    // Empty text creates no lines, so one line height of the font is kept, giving an empty cell a
    // row height. The loop in paintSegment is bounded by lineCount, so no line is drawn for this
    // entry.
    if (c.lineTops.size() == 1) c.lineTops.push_back(QFontMetricsF(c.font, &writer_).height());
  }

  void paintSegment(std::vector<Cell>& cells, const std::vector<std::pair<int, int>>& ranges,
                    const RowStyle& style, double height) {
    painter_.save();
    if (style.background) {
      // The background spans from the leftmost cell edge to the rightmost one.
      double left = width_;
      double right = 0;
      for (const Cell& c : cells) {
        left = std::min(left, c.x);
        right = std::max(right, c.x + c.width);
      }
      painter_.fillRect(QRectF(left, y_, right - left, height), *style.background);
    }
    painter_.setPen(Qt::black);
    for (size_t i = 0; i < cells.size(); ++i) {
      Cell& c = cells[i];
      const QRectF box(c.x, y_, c.width, height);
      painter_.save();
      // The clip keeps a cell's text inside its own box.
      painter_.setClipRect(box);
      const double top = c.lineTops[static_cast<size_t>(ranges[i].first)];
      // The origin is shifted up by the top of the first line of the range, so that line is drawn
      // just below the padding.
      const QPointF origin(c.x + style.padding, y_ + style.padding - top);
      const int count = c.layout->lineCount();
      for (int l = ranges[i].first; l < ranges[i].second && l < count; ++l) {
        c.layout->lineAt(l).draw(&painter_, origin);
      }
      painter_.restore();
      if (style.borders) {
        painter_.setPen(QPen(QColor(120, 120, 120), pt(0.6)));
        painter_.drawRect(box);
        painter_.setPen(Qt::black);
      }
    }
    painter_.restore();
  }

  QPdfWriter& writer_;
  QPainter& painter_;
  double width_;
  double height_;
  double y_ = 0;
  std::function<void()> pageHeader_;
  double pageHeaderHeight_ = 0;
  bool pageHeaderShown_ = false;
};

Cell cell(const QString& text, const QFont& font, Qt::Alignment alignment, double x,
          double width) {
  Cell c;
  c.text = text;
  c.font = font;
  // AlignAbsolute makes left and right mean the sides of the page, even though the text runs right
  // to left.
  c.alignment = alignment | Qt::AlignAbsolute;
  c.x = x;
  c.width = width;
  return c;
}

QString dateText(const QDateTime& t) {
  return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

}  // namespace

ReceiptService::ReceiptService(QString documentsFolder)
    : documentsFolder_(std::move(documentsFolder)) {}

// Kilograms show two decimals and other units whole numbers: 1.5 kg gives "1.50", and 1.5 of any
// other unit gives "2".
QString ReceiptService::quantityText(double quantity, ShortageUnit unit) {
  return fixedText(quantity, unit == ShortageUnit::kg ? 2 : 0);
}

QByteArray ReceiptService::renderDailyShortagePdf(const AppSettings& settings,
                                                  const DailyShortage& record,
                                                  const std::optional<UserSession>& session,
                                                  const QString& fontFile) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The PDF is built in memory first; nothing reaches the disk in this method.
  buffer.open(QIODevice::WriteOnly);
  {
    // The writer and the painter live in this block, so both are finished with the buffer before
    // bytes is checked.
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(18, 14, 18, 14), QPageLayout::Millimeter));
    writer.setTitle(kTitle + QLatin1Char(' ') + record.recordNumber);
    writer.setCreator(QStringLiteral("Orvane Lumo"));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("cannot start the PDF sheet");
    // Right to left, as every cell is laid out in that direction too.
    painter.setLayoutDirection(Qt::RightToLeft);

    QFont body;
    // Without a loaded font, body keeps the default family; the point sizes below are set either
    // way.
    if (const auto loaded = loadFont(fontFile)) {
      body = QFont(loaded->family);
      if (!loaded->style.isEmpty()) body.setStyleName(loaded->style);
    }
    body.setPointSizeF(kBodySize);
    QFont bold = body;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(kTitleSize);

    SheetPainter sheet(writer, painter);
    const double w = sheet.width();
    const RowStyle plain;

    {  // title, market name, rule
      std::vector<Cell> row;
      row.push_back(cell(kTitle, title, Qt::AlignHCenter, 0, w));
      sheet.row(row, plain);
      sheet.skip(pt(6));
      std::vector<Cell> market;
      market.push_back(cell(settings.marketName, body, Qt::AlignHCenter, 0, w));
      sheet.row(market, plain);
      sheet.skip(pt(6));
      sheet.rule();
      sheet.skip(pt(8));
    }

    {  // label/value pairs, two to a line, the first at the right
      QList<QPair<QString, QString>> pairs = {
          {kRecordNumber, record.recordNumber},
          {kShopper, record.shopperName},
          {kPhone, record.phone},
          {kRecordDate, dateText(record.recordDate)},
          {kRequiredDate, dateText(record.requiredDate)},
          {kStatus, labelOf(record.status)},
      };
      // The user line appears only when there is a session, which makes seven pairs and a last
      // line holding one pair at the right.
      if (session) pairs.append({kUser, session->name});
      const double gap = pt(20);
      const double box = (w - gap) / 2;
      double labelWidth = 0;
      const QFontMetricsF metrics(bold, &writer);
      for (const auto& p : pairs) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(p.first));
      // The label column is as wide as the widest bold label plus 10 points, but never more than
      // half a box.
      labelWidth = std::min(labelWidth + pt(10), box / 2);
      for (qsizetype i = 0; i < pairs.size(); i += 2) {
        if (i > 0) sheet.skip(pt(8));
        std::vector<Cell> row;
        for (qsizetype k = i; k < i + 2 && k < pairs.size(); ++k) {
          // k - i is 0 for the right pair and 1 for the left. With w = 1000 and a gap of 200, box
          // is 400, so the right pair spans 600 to 1000 and the left pair 0 to 400.
          const double right = w - static_cast<double>(k - i) * (box + gap);
          row.push_back(cell(pairs[k].first, bold, Qt::AlignRight, right - labelWidth, labelWidth));
          row.push_back(cell(pairs[k].second, body, Qt::AlignLeft, right - box, box - labelWidth));
        }
        sheet.row(row, plain);
      }
    }

    if (!record.notes.trimmed().isEmpty()) {
      sheet.skip(pt(10));
      std::vector<Cell> row;
      row.push_back(cell(kNotesPrefix + record.notes, body, Qt::AlignRight, 0, w));
      sheet.row(row, plain);
    }
    sheet.skip(pt(14));

    // The items table; columns from the right: product, unit, quantity, quality, notes.
    const double shares[] = {3.0, 1.3, 1.3, 1.4, 3.0};
    // The shares add up to 10, so each column gets share/10 of the width (product 30%, unit 13%),
    // and the columns are placed from the right edge leftward.
    const double total = 10.0;
    std::vector<double> xs;
    std::vector<double> widths;
    double right = w;
    for (const double s : shares) {
      const double cw = w * s / total;
      xs.push_back(right - cw);
      widths.push_back(cw);
      right -= cw;
    }
    const RowStyle headerStyle{pt(7), true, QColor(224, 224, 224)};
    const RowStyle itemStyle{pt(7), true, std::nullopt};
    const QStringList headers = {kColProduct, kColUnit, kColQuantity, kColQuality, kColNotes};
    // Makes a fresh set of cells on each call, because painting a cell moves its next on, so cells
    // cannot be painted twice.
    const auto headerCells = [&] {
      std::vector<Cell> row;
      for (int i = 0; i < 5; ++i) {
        row.push_back(cell(headers[i], bold, Qt::AlignHCenter, xs[static_cast<size_t>(i)],
                           widths[static_cast<size_t>(i)]));
      }
      return row;
    };
    std::vector<Cell> header = headerCells();
    // Measuring lays the header out, and the same height is later given as the height of the page
    // header.
    const double headerHeight = sheet.rowHeight(header, headerStyle);
    // The header never stands alone at the foot of a page: it goes with the first item line.
    sheet.keepSpace(headerHeight + 2 * itemStyle.padding + QFontMetricsF(body, &writer).height());
    sheet.row(header, headerStyle);
    // Set after the first header is drawn, so the header repeats only on pages the table continues
    // onto. The lambda holds sheet and headerCells by reference, and both outlive the last row.
    sheet.setPageHeader(
        [&] {
          std::vector<Cell> again = headerCells();
          sheet.row(again, headerStyle);
        },
        headerHeight);
    for (const DailyShortageItem& item : record.items) {
      const QString texts[] = {item.productName, labelOf(item.unit),
                               quantityText(item.quantity, item.unit), item.qualityGrade,
                               item.itemNotes};
      std::vector<Cell> row;
      for (int i = 0; i < 5; ++i) {
        row.push_back(cell(texts[i], body, Qt::AlignRight, xs[static_cast<size_t>(i)],
                           widths[static_cast<size_t>(i)]));
      }
      sheet.row(row, itemStyle);
    }
    // A failure to finish the PDF throws instead of returning a partial sheet.
    if (!painter.end()) throw std::runtime_error("cannot finish the PDF sheet");
  }
  if (bytes.isEmpty()) throw std::runtime_error("the PDF writer produced no bytes");
  return bytes;
}

void ReceiptService::removeWriterLeftovers() const {
  platform::removeWholeFileLeftovers(
      platform::documentsFolderPath(documentsFolder_, QStringLiteral("shortages")));
}

QString ReceiptService::saveDailyShortagePdf(const AppSettings& settings,
                                             const DailyShortage& record,
                                             const std::optional<UserSession>& session) const {
  // Like the workbook: the folder closed to other accounts, the file readable by this one only.
  const QString folder =
      platform::makeDocumentsFolder(documentsFolder_, QStringLiteral("shortages"));
  // The sheet is rendered before any file name is made, so a render failure throws before anything
  // is written.
  const QByteArray bytes =
      renderDailyShortagePdf(settings, record, session, platform::documentFontFile());

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::clock().now().time_since_epoch())
                      .count();
  const QString stamp =
      QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd_HHmmss"));
  // Record numbers are ours ("DNS-..."); a separator in a hand-edited one must still not
  // lead the file out of the folder.
  QString number = record.recordNumber;
  // Both separators become '_', so a number "A/B" gives "daily_shortage_A_B_" followed by the
  // stamp.
  number.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  const QString path = QDir(folder).filePath(QStringLiteral("daily_shortage_") + number +
                                             QLatin1Char('_') + stamp + QStringLiteral(".pdf"));
  // Whole or not at all: a full disk is an error, never an empty sheet reported as written.
  platform::writeWholeFile(path, bytes, 0600);
  return path;
}
