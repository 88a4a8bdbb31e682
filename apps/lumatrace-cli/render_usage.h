#pragma once
// The render verb's usage and summary, shared by lumatrace-cli (which lists the verb and hands it on)
// and lumatrace-render (which draws).

namespace cli {

inline constexpr const char* kRenderUsage =
    "render FILE -o OUT.png|OUT.svg|OUT.pdf [--units dBm|dBmV|dBuV] [--width PX] [--page N]\n"
    "       [--mode table|standard|reference|normalized|graph|analysis|raw] [--sort freq|chan] [--range "
    "LOW:HIGH]\n"
    "       [--grid on|off] [--markers on|off] [--compare OTHER [--difference]]\n"
    "       [--fields all|results] [--summary on|off] [--adjacent on|off] [--sort-by-freq on|off] [--graph "
    "on|off]";

inline constexpr const char* kRenderSummary =
    "Draw a file's view into a PNG or SVG (as on screen, or its printed page N) or a PDF (as printed)";

// The drawing program lumatrace-cli hands the render verb to; it lies beside lumatrace-cli.
inline constexpr const char* kRenderProgram = "lumatrace-render";

}  // namespace cli
