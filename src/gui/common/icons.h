#pragma once
// Toolbar and window icons drawn at run time, so the program looks the same without an icon
// theme (as on a bare X server).
#include <QIcon>

namespace gui {

enum class IconKind { New, Open, Save, Cut, Copy, Paste, Print, About, App, Transfer };
QIcon MakeIcon(IconKind kind);

}  // namespace gui
