// Satellite text export reader, then the export writer and every value text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/satellite/sat_data.h"

// Inputs that ReadExport refuses are ignored. An accepted document formats every value of every
// transponder, then its export is read into a second document, and a differing transponder count
// traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    satellite::CSatData doc;
    doc.SetKind(0);
    if (!doc.ReadExport(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    for (int t = 0; t < doc.TransponderCount(); ++t)
        for (int i = 0; i < satellite::kValueCount; ++i) (void)doc.ValueText(t, i);
    satellite::CSatData back;
    back.SetKind(0);
    back.ReadExport(doc.ExportText());
    if (back.TransponderCount() != doc.TransponderCount()) __builtin_trap();
    return 0;
}
