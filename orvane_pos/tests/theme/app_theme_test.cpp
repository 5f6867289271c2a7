/*
 * These tests check the theme tables and their effect on widgets. Text roles are compared with a
 * table of size, weight, line height and colours, and the colours and radii the two variants share
 * or differ in are checked. The application style sheet must reach labels, buttons and fields in
 * both variants, and the soft panel decoration is checked both as values and as painted pixels.
 * The style sheet test applies the theme to the single application object and clears it at the
 * end, so later tests start unstyled.
 */
#include "app_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

// Each case is one row of the expected text-role table. Colours are compared as full ARGB, so
// alpha counts.
struct RoleCase {
  TextRole role;
  int size;
  int weight;
  double lineHeight;
  QRgb lightColor;
  QRgb darkColor;  // white at 100 %, 70 % or 60 %
};

constexpr QRgb kMain = 0xFF102833, kGrey = 0xFF667A78;
constexpr QRgb kWhite = 0xFFFFFFFF, kWhite70 = 0xB3FFFFFF, kWhite60 = 0x99FFFFFF;

TEST(AppTheme, TextRolesFollowTheTable) {
  // The table has thirteen rows, while the style count checked after the loop is 15, so two roles
  // are not in this table.
  const RoleCase cases[] = {
      {TextRole::DisplayLarge, 30, 800, 1.2, kMain, kWhite},
      {TextRole::DisplayMedium, 24, 800, 1.25, kMain, kWhite},
      {TextRole::HeadlineLarge, 20, 700, 1.3, kMain, kWhite},
      {TextRole::HeadlineSmall, 18, 700, 1.3, kMain, kWhite},
      {TextRole::TitleLarge, 16, 700, 1.35, kMain, kWhite},
      {TextRole::TitleMedium, 14, 700, 1.4, kMain, kWhite},
      {TextRole::TitleSmall, 13, 600, 1.4, kGrey, kWhite70},
      {TextRole::LabelLarge, 13, 700, 1.3, kMain, kWhite},
      {TextRole::LabelMedium, 12, 600, 1.3, kGrey, kWhite70},
      {TextRole::LabelSmall, 11, 600, 1.3, kGrey, kWhite60},
      {TextRole::BodyLarge, 14, 400, 1.5, kMain, kWhite},
      {TextRole::BodyMedium, 13, 400, 1.5, kGrey, kWhite70},
      {TextRole::BodySmall, 12, 400, 1.5, kGrey, kWhite60},
  };
  // Both variants come from the same function with only the dark flag different. Their sizes must
  // match, but their colours need not.
  const TextTheme light = _buildPosLikeTextTheme(false);
  const TextTheme dark = _buildPosLikeTextTheme(true);
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(textRoleName(c.role).toStdString());
    const TextStyle& l = light.at(c.role);
    EXPECT_EQ(l.pixelSize, c.size);
    EXPECT_EQ(l.weight, c.weight);
    EXPECT_DOUBLE_EQ(l.lineHeight, c.lineHeight);
    EXPECT_EQ(l.color.rgba(), c.lightColor);
    EXPECT_EQ(dark.at(c.role).color.rgba(), c.darkColor);
    EXPECT_EQ(dark.at(c.role).pixelSize, c.size);
    // The built font is checked as well as the fields, so a style whose font ignores its own size
    // or weight fails.
    const QFont f = l.font();
    EXPECT_EQ(f.family(), QStringLiteral("Cairo"));
    EXPECT_EQ(f.pixelSize(), c.size);
    EXPECT_EQ(f.weight(), c.weight);
  }
  // Every role has a style, including the two the table leaves to the font's defaults.
  EXPECT_EQ(light.size(), 15u);
}

TEST(AppTheme, BothVariantsKeepTheBrandAndTheirBackgrounds) {
  const Theme light = buildTheme(false);
  const Theme dark = buildTheme(true);
  // The loop covers the values both variants must share: brand colours, highlight, focus border
  // and radii. The checks after it cover the values that differ.
  for (const Theme* t : {&light, &dark}) {
    EXPECT_EQ(t->scheme.primary.rgba(), 0xFF42D884u);
    EXPECT_EQ(t->scheme.secondary.rgba(), 0xFFD79B2Bu);
    EXPECT_EQ(t->palette.color(QPalette::Highlight).rgba(), 0xFF42D884u);
    // The palette's window colour must equal the pageBackground field in each variant.
    EXPECT_EQ(t->palette.color(QPalette::Window), t->pageBackground);
    EXPECT_EQ(t->fieldFocusBorder.rgba(), 0xFF42D884u);
    EXPECT_EQ(t->cardRadius, 8);
    EXPECT_EQ(t->filledButtonRadius, 10);
  }
  EXPECT_EQ(light.pageBackground.rgba(), 0xFFF5FBF8u);
  EXPECT_EQ(dark.pageBackground.rgba(), 0xFF001F2Du);
  EXPECT_EQ(light.iconColor.rgba(), 0xFF003B56u);
  EXPECT_EQ(dark.iconColor.rgba(), 0xB3FFFFFFu);
  EXPECT_EQ(light.cardBorder.rgba(), 0xFFD7EDE3u);
  EXPECT_EQ(dark.cardColor.rgba(), 0xFF003047u);
  EXPECT_EQ(light.fieldFill.rgba(), 0xFFFBFFFCu);
  EXPECT_EQ(dark.fieldFill.rgba(), 0xFF001F2Du);
  EXPECT_EQ(light.outlinedButtonText.rgba(), 0xFF003B56u);
  EXPECT_EQ(dark.outlinedButtonBorder.rgba(), 0x3DFFFFFFu);
  // The generated roles are light on light and dark on dark.
  EXPECT_GT(light.scheme.surface.lightnessF(), 0.9f);
  EXPECT_LT(dark.scheme.surface.lightnessF(), 0.1f);
  // In the light variant, the colour drawn on the primary container must be darker than the
  // container itself.
  EXPECT_LT(light.scheme.onPrimaryContainer.lightnessF(), light.scheme.primaryContainer.lightnessF());
}

// The style sheet must parse and reach the widgets: a broken rule makes Qt drop the whole sheet.
TEST(AppTheme, StyleSheetStylesRolesFieldsAndButtons) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The theme is applied to the running application, so the test stops here if that is not a
  // widget application.
  ASSERT_NE(app, nullptr);
  for (bool dark : {false, true}) {
    applyTheme(*app, dark);
    EXPECT_EQ(themeIsDark(), dark);

    QLabel title(QStringLiteral("title"));
    setTextRole(&title, TextRole::HeadlineLarge);
    // ensurePolished applies the style sheet now, without showing the widget, so the font and
    // palette read below are already styled.
    title.ensurePolished();
    EXPECT_EQ(title.font().pixelSize(), 20);
    // QFont::Bold is weight 700, the same as HeadlineLarge's weight in the table above.
    EXPECT_EQ(title.font().weight(), QFont::Bold);

    QLabel caption(QStringLiteral("caption"));
    setTextRole(&caption, TextRole::LabelSmall);
    caption.ensurePolished();
    EXPECT_EQ(caption.font().pixelSize(), 11);
    // These are LabelSmall's colours from the table above, reached here through the style sheet
    // instead of the role table.
    EXPECT_EQ(caption.palette().color(QPalette::WindowText).rgba(), dark ? 0x99FFFFFFu : 0xFF667A78u);

    QPushButton outlined(QStringLiteral("x"));
    // The variant property selects the outlined rule in the sheet. The size checks are lower
    // bounds because the text and style add to the hint.
    outlined.setProperty("variant", "outlined");
    outlined.ensurePolished();
    EXPECT_GE(outlined.sizeHint().width(), 96);
    EXPECT_GE(outlined.sizeHint().height(), 46);

    QLineEdit field;
    field.ensurePolished();
    // rgb() ignores alpha, and the expected values are each variant's fieldFill checked above.
    EXPECT_EQ(field.palette().color(QPalette::Base).rgb(), dark ? 0xFF001F2Du : 0xFFFBFFFCu);
  }
  // The sheet and palette are cleared so later tests in the process start from the defaults.
  app->setStyleSheet(QString());
  app->setPalette(QPalette());
}

TEST(AppTheme, SoftPanelDecorationFollowsTheThemeInForce) {
  QWidget lightWidget;
  // Only the palette differs between the two widgets, so any difference in the decorations comes
  // from it.
  lightWidget.setPalette(buildTheme(false).palette);
  QWidget darkWidget;
  darkWidget.setPalette(buildTheme(true).palette);

  const PanelDecoration light = softPanelDecoration(&lightWidget);
  EXPECT_EQ(light.background.rgba(), 0xFFFEFFFDu);
  // The light border equals the light theme's cardBorder, and the dark background below equals the
  // dark theme's cardColor.
  EXPECT_EQ(light.border.rgba(), 0xFFD7EDE3u);
  EXPECT_NEAR(light.shadowColor.alphaF(), 0.05, 0.01);
  const PanelDecoration dark = softPanelDecoration(&darkWidget);
  EXPECT_EQ(dark.background.rgba(), 0xFF003047u);
  EXPECT_EQ(dark.border.rgba(), 0x1AFFFFFFu);
  EXPECT_NEAR(dark.shadowColor.alphaF(), 0.18, 0.01);
  for (const PanelDecoration* d : {&light, &dark}) {
    EXPECT_DOUBLE_EQ(d->radius, 8.0);
    EXPECT_EQ(d->shadowOffset, QPointF(0, 8));
    EXPECT_DOUBLE_EQ(d->shadowBlur, 20.0);
  }
}

TEST(AppTheme, PanelDecorationPaintsBoxAndShadowBelowIt) {
  PanelDecoration d;
  d.background = Qt::white;
  d.border = QColor(0xFFD7EDE3);
  d.shadowColor = QColor(0, 0, 0, 120);  // strong enough to measure
  // The image is 400 x 300, filled with the light page background. The box covers x from 100 to
  // 300 and y from 60 to 180.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0xFFF5FBF8));
  {
    QPainter p(&image);
    d.paint(p, QRectF(100, 60, 200, 120));
  }
  const auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
  EXPECT_EQ(image.pixel(200, 120), qRgb(255, 255, 255));                 // inside the box
  // Row 190 is 10 below the box's bottom edge at 180, and row 52 is 8 above its top edge at 60. A
  // shadow moved down darkens the lower row more.
  EXPECT_LT(grey(200, 190), grey(200, 52)) << "the shadow falls below";   // offset 8 down
  EXPECT_LT(grey(200, 190), qGray(0xFFF5FBF8));
  // The far corners keep the fill colour, so the shadow stays near the box.
  EXPECT_EQ(image.pixel(10, 10), QColor(0xFFF5FBF8).rgb());              // far away untouched
  EXPECT_EQ(image.pixel(390, 290), QColor(0xFFF5FBF8).rgb());
  // The margins are 20 on the left, top and right, and 28 = 20 + 8 at the bottom, the extra 8
  // matching a shadow moved 8 down.
  EXPECT_EQ(d.shadowMargins(), QMargins(20, 20, 20, 28));
}

}  // namespace
