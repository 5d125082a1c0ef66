// The skin list: six palettes on Qt's Fusion style, and the Aero switch.
#ifndef AMBERTIDE_APP_SKINS_H_
#define AMBERTIDE_APP_SKINS_H_

#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

namespace ambertide {

// "win10", "彩虹", "MSN", "紫色", "积木", "默认", "随机".
QStringList SkinNames();

// The palette of a skin; "随机" picks one of the six at random, and an
// unknown name gives "默认".
QPalette SkinPalette(const QString& name);

// Applies the skin to the whole application.
void ApplySkin(const QString& name);

// The Aero effect: a translucent window where the desktop composites.
void ApplyAero(QWidget* window, bool on);

}  // namespace ambertide

#endif  // AMBERTIDE_APP_SKINS_H_
