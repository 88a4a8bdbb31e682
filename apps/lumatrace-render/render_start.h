#pragma once
// What every verb of the drawing program does before it draws: its words read the same way and Qt
// started for drawing into files.
#include <QGuiApplication>
#include <memory>
#include <string>
#include <vector>

namespace render {

// The words with the short "-o OUT" written as "--out OUT".
std::vector<std::string> WithLongOut(const std::vector<std::string>& words);

// Qt for drawing into files without a display: the offscreen platform unless one is chosen, its
// messages on stderr except the one about the runtime folder, and C numbers for printf.
std::unique_ptr<QGuiApplication> StartDrawing();

}  // namespace render
