// The meter content the simulator and the demo serve: every typed table in it must be one the
// viewer's reader accepts, or the demo stops with "corrupt or not supported".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "table/tbl_file.h"
#include "viewer/transfer/file_kind.h"

namespace fs = std::filesystem;

namespace {

TEST(SampleContent, EveryTypedTableReadsCompletely) {
    int tables = 0;
    for (const auto& e :
         fs::recursive_directory_iterator(std::string(LUMA_TEST_DATA) + "/transfer/content")) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        if (transfer::KindClass(transfer::FileKindOf(name)) != transfer::kClassTypedTable) continue;
        if (e.path().extension() == ".rec") continue;
        auto t = std::make_unique<table::TblFile>();
        EXPECT_EQ(t->OpenTable(e.path().string()), 0) << e.path().string();
        ++tables;
    }
    EXPECT_GT(tables, 20);
}

}  // namespace
