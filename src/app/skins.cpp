/*
 * Turns a skin name into a QPalette and puts it on the whole application. SkinNames gives the list
 * to choose from, SkinPalette maps a name to one of six fixed colour sets, and Make spreads those
 * five colours over the palette's roles. ApplySkin sets the style and then the palette; ApplyAero
 * works apart from both, on a single window's opacity.
 */
#include "app/skins.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QStyleFactory>
#include <QWidget>

namespace ambertide {
namespace {

// Colours are "#rrggbb" texts in plain ASCII, which QColor parses when Make runs.
struct SkinColors {
  const char* window;
  const char* base;
  const char* text;
  const char* button;
  const char* highlight;
};

// Five colours fill nine roles: window also serves as the alternate row colour, text covers all
// three foreground roles, and text on a highlight is white for each skin.
QPalette Make(const SkinColors& c) {
  QPalette p;
  p.setColor(QPalette::Window, QColor(QString::fromLatin1(c.window)));
  p.setColor(QPalette::Base, QColor(QString::fromLatin1(c.base)));
  p.setColor(QPalette::AlternateBase, QColor(QString::fromLatin1(c.window)));
  p.setColor(QPalette::WindowText, QColor(QString::fromLatin1(c.text)));
  p.setColor(QPalette::Text, QColor(QString::fromLatin1(c.text)));
  p.setColor(QPalette::ButtonText, QColor(QString::fromLatin1(c.text)));
  p.setColor(QPalette::Button, QColor(QString::fromLatin1(c.button)));
  p.setColor(QPalette::Highlight, QColor(QString::fromLatin1(c.highlight)));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

}  // namespace

// The order matters: SkinPalette draws from the first six entries, so "随机" has to stay last and a
// new skin goes before it, with the bound of 6 raised to match.
QStringList SkinNames() {
  return {QStringLiteral("win10"), QStringLiteral("彩虹"),
          QStringLiteral("MSN"),   QStringLiteral("紫色"),
          QStringLiteral("积木"),  QStringLiteral("默认"),
          QStringLiteral("随机")};
}

QPalette SkinPalette(const QString& name) {
  static const SkinColors kWin10 = {"#f0f0f0", "#ffffff", "#000000", "#e1e1e1",
                                    "#0078d7"};
  static const SkinColors kRainbow = {"#fff4e0", "#fffdf5", "#3a2a00",
                                      "#ffd27f", "#e0457b"};
  static const SkinColors kMsn = {"#dfeaf7", "#ffffff", "#1b2b44", "#c4d8f0",
                                  "#3c7fd1"};
  static const SkinColors kPurple = {"#ece3f7", "#fbf8ff", "#2e1a47", "#d5c2ee",
                                     "#7b3fbf"};
  static const SkinColors kBlocks = {"#e8f3e3", "#ffffff", "#1d3317", "#f2c94c",
                                     "#2d9cdb"};
  static const SkinColors kDefault = {"#efefef", "#ffffff", "#202020",
                                      "#e6e6e6", "#308cc6"};
  QString chosen = name;
  if (chosen == QStringLiteral("随机")) {
    // bounded(6) yields 0 to 5, so "随机" at index 6 is never drawn; a draw of 3 gives "紫色". Each
    // call draws anew, so two calls with "随机" may differ.
    chosen = SkinNames().at(QRandomGenerator::global()->bounded(6));
  }
  if (chosen == QStringLiteral("win10")) return Make(kWin10);
  if (chosen == QStringLiteral("彩虹")) return Make(kRainbow);
  if (chosen == QStringLiteral("MSN")) return Make(kMsn);
  if (chosen == QStringLiteral("紫色")) return Make(kPurple);
  if (chosen == QStringLiteral("积木")) return Make(kBlocks);
  return Make(kDefault);
}

void ApplySkin(const QString& name) {
  // Fusion takes its colours from the palette, whereas native styles may ignore parts of it.
  // QApplication takes ownership of the style object.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(SkinPalette(name));
}

void ApplyAero(QWidget* window, bool on) {
  if (window != nullptr) window->setWindowOpacity(on ? 0.92 : 1.0);
}

}  // namespace ambertide
