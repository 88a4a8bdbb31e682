#pragma once
// The one place where the viewer's view kinds come into being: every program that opens documents
// (the viewer, `lumatrace-cli render`, tests) calls this once before opening any file.

namespace views {

// Registers a factory for every view kind built into this program. Safe to call more than once.
void RegisterViewerViews();

}  // namespace views
