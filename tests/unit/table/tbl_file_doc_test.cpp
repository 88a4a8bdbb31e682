/*
 * Checks how the table document behaves through its prompter. Opening a file shows a message only
 * for the no-data status. SaveModified asks Yes/No/Cancel only when the modified flag is set, then
 * either runs a save command or saves to the document's own path. OnSaveDocument takes the new
 * path and clears the mark only when the write succeeds. Each case builds a fresh ScriptedPrompter
 * and document, so queued answers and recorded messages never carry over from one case to the
 * next.
 */
#include "table/tbl_file_doc.h"

#include <gtest/gtest.h>

#include "platform/prompter.h"
#include "test_util.h"

namespace {

using platform::Answer;

// Test files sit in the "table" folder under the LUMA_TEST_DATA root; the name is joined with "/"
// and is not checked.
std::string DataFile(const std::string& name) {
    return std::string(LUMA_TEST_DATA) + "/table/" + name;
}

TEST(TblFileDoc, OpenReportsOnlyTheNoDataCase) {
    struct Case {
        const char* file;
        bool opens;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"sample.csv", true, {}},
        {"no_rows.csv", false, {"No data rows or wrong format in file."}},
        {"bad_first_line.csv", false, {}},
        {"missing.csv", false, {}},
        {"", false, {}},
    };
    // All cases run in one test, so the file name streamed after each check tells which row
    // failed.
    for (const Case& c : cases) {
        platform::ScriptedPrompter prompter;
        table::TblFileDoc doc(&prompter);
        std::string path = *c.file ? DataFile(c.file) : std::string();
        EXPECT_EQ(doc.OnOpenDocument(path), c.opens) << c.file;
        EXPECT_EQ(prompter.Texts(), c.shown) << c.file;
        if (c.opens) {
            ASSERT_NE(doc.Table(), nullptr);
            // The sample holds six data rows, the same count the file-level tests expect.
            EXPECT_EQ(doc.Table()->RowCount(), 6);
            EXPECT_EQ(doc.PathName(), path);
        }
    }
}

TEST(TblFileDoc, AskingBeforeClose) {
    testutil::TempDir dir;
    struct Case {
        bool modified;
        Answer answer;
        bool closes;
        bool asked;
        bool saved;
    };
    const Case cases[] = {
        {false, Answer::Yes, true, false, false},
        {true, Answer::Yes, true, true, true},
        {true, Answer::No, true, true, false},
        {true, Answer::Cancel, false, true, false},
    };
    // The Cancel case is the only one where SaveModified returns false, which keeps the document
    // open.
    for (const Case& c : cases) {
        platform::ScriptedPrompter prompter;
        table::TblFileDoc doc(&prompter);
        ASSERT_TRUE(doc.OnOpenDocument(DataFile("sample.csv")));
        bool saved = false;
        // Setting a save command replaces the save on Yes, so that case only records that the
        // command ran and never writes to the shared sample file.
        doc.SetSaveCommand([&] { saved = true; });
        doc.SetModifiedFlag(c.modified);
        // An answer is queued even for the unmodified case; since no question is asked there, it
        // stays unused.
        prompter.Push(c.answer);
        EXPECT_EQ(doc.SaveModified(), c.closes);
        EXPECT_EQ(saved, c.saved);
        // ASSERT, not EXPECT, so Shown()[0] below is never read when nothing was recorded.
        ASSERT_EQ(prompter.Shown().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const auto& m = prompter.Shown()[0];
            EXPECT_EQ(m.title, "");
            EXPECT_EQ(m.text, "Do you want to SAVE the changes made to the document?");
            EXPECT_EQ(m.buttons, platform::Buttons::YesNoCancel);
            EXPECT_EQ(m.icon, platform::Icon::Warning);
        }
    }
}

TEST(TblFileDoc, SaveWritesAndClearsTheMark) {
    testutil::TempDir dir;
    table::TblFileDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(DataFile("sample.csv")));
    doc.Table()->SetHeader("Location", "Mast");
    doc.SetModifiedFlag();
    // Saving into the temporary folder under a new name leaves the sample file untouched.
    EXPECT_TRUE(doc.OnSaveDocument(dir.File("copy.csv")));
    EXPECT_FALSE(doc.IsModified());
    table::TblFile back;
    ASSERT_EQ(back.OpenTable(dir.File("copy.csv")), 0);
    EXPECT_EQ(back.HeaderText("Location"), "Mast");
    // Without a save command, Yes saves to the document's own path.
    table::TblFileDoc own;
    ASSERT_TRUE(own.OnOpenDocument(dir.File("copy.csv")));
    own.Table()->SetHeader("Location", "Roof");
    own.SetModifiedFlag();
    platform::ScriptedPrompter yes;
    // No answer is pushed here, and no save command is set. The check below reads copy.csv from
    // disk, so the save goes to the path the document was opened from.
    table::TblFileDoc asking(&yes);
    ASSERT_TRUE(asking.OnOpenDocument(dir.File("copy.csv")));
    asking.Table()->SetHeader("Location", "Roof");
    asking.SetModifiedFlag();
    EXPECT_TRUE(asking.SaveModified());
    ASSERT_EQ(back.OpenTable(dir.File("copy.csv")), 0);
    EXPECT_EQ(back.HeaderText("Location"), "Roof");
    // Saved under a new name, the document is that file; a save that fails keeps the changes marked.
    EXPECT_EQ(doc.PathName(), dir.File("copy.csv"));
    doc.SetModifiedFlag();
    // The folder does not exist, so the write fails. The modified mark stays set, and the path
    // from the earlier successful save is kept.
    EXPECT_FALSE(doc.OnSaveDocument(dir.File("no/such/dir/x.csv")));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.PathName(), dir.File("copy.csv"));
}

}  // namespace
