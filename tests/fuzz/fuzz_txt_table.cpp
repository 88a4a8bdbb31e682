// Text table reader of both forms, then its writer, and the written text read back. (A table
// need not survive the trip whole: empty trailing names and empty rows are dropped on reading.)
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "table/txt_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (table::TxtForm form : {table::TxtForm::Viewer, table::TxtForm::Updater}) {
        table::TxtTable t(form);
        std::istringstream in(text);
        t.ReadTable(in);
        for (int r = 0; r < t.RowCount(); ++r) (void)t.CellInt(r, r % (t.ColumnCount() + 1));
        std::ostringstream out;
        t.WriteTable(out);
        table::TxtTable back(form);
        std::istringstream again(out.str());
        back.ReadTable(again);
    }
    // The same bytes as a binary record through a few descriptors.
    table::TxtTable rec;
    for (int type = 0; type < 9; ++type)
        rec.AddColumn("c" + std::to_string(type), type, size ? data[0] % 9 + 1 : 1,
                      size > 1 ? data[1] % 12 : 0);
    rec.AddRecord(data, size);
    return 0;
}
