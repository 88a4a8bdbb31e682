// Remote limit scan reader and its conversion into a typed table and transponders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/satellite/sat_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    satellite::CSatData doc;
    doc.SetKind(satellite::kSatJsonKind);
    doc.ConvertRemoteLimitScanText(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)doc.ExportText();
    return 0;
}
