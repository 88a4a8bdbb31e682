/*
 * Tests the smaller platform services: prompts that answer without a user, the trace switch and
 * its sink, where the program's settings and state are kept (an override folder, the XDG variables
 * or HOME), command-line parsing and usage checks, and escaping of text bound for a terminal. The
 * environment variables these tests set are shared by the whole process, and the state-folder test
 * puts HOME back when it finishes.
 */
#include <cstdlib>

#include "platform/app_folders.h"
#include "platform/cli.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/trace.h"
#include "test_util.h"

using namespace platform;

TEST(Prompter, ScriptedAnswersFromQueueThenFirstButton) {
    ScriptedPrompter p;
    // Each queued answer is used by one Show, in order. Once the queue is empty, the first button
    // of the set answers: YesNoCancel gives Yes, and OkCancel gives Ok.
    p.Push(Answer::No);
    EXPECT_EQ(p.Show("Warning", "Save?", Buttons::YesNoCancel, Icon::Question), Answer::No);
    EXPECT_EQ(p.Show("Warning", "Again?", Buttons::YesNoCancel), Answer::Yes);
    EXPECT_EQ(p.Show("Error", "Oops", Buttons::OkCancel), Answer::Ok);
    // Texts lists every message shown, whether its answer came from the queue or not.
    EXPECT_EQ(p.Texts(), (std::vector<std::string>{"Save?", "Again?", "Oops"}));
    EXPECT_EQ(p.Shown()[0].title, "Warning");
}

TEST(Prompter, StderrPrompterAnswersQuestionsByItsFlag) {
    // The first argument decides how questions are answered.
    StderrPrompter no(false, true), yes(true, true);
    EXPECT_EQ(no.Show("Warning", "Erase?", Buttons::YesNo), Answer::No);
    // With false, a set with no No button falls to its negative choice, here Cancel.
    EXPECT_EQ(no.Show("Note", "Go?", Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(yes.Show("Warning", "Erase?", Buttons::YesNo), Answer::Yes);
    // A lone Ok button answers Ok whatever the flag.
    EXPECT_EQ(no.Show("Error", "Bad", Buttons::Ok), Answer::Ok);
}

TEST(Trace, WritesOnlyWhenEnabled) {
    std::string sink;
    SetTraceSink(&sink);
    SetTraceEnabled(false);
    trace("GblOpen %d\n", 3);
    EXPECT_EQ(sink, "");
    SetTraceEnabled(true);
    trace("GblOpen %d\n", 3);
    EXPECT_EQ(sink, "GblOpen 3\n");
    // The sink and the switch are process-wide, so both are reset before the string `sink` goes
    // out of scope.
    SetTraceSink(nullptr);
    SetTraceEnabled(false);
}

TEST(AppFolders, HomeOverrideWinsAndDataFolderFollowsSettings) {
    testutil::TempDir dir;
    // The temporary folder is passed as the override and wins. Its path ends in a slash, so the
    // settings file name is simply appended to it.
    AppFolders f = ResolveAppFolders("lumatrace", "Lumatrace.ini", dir.Path(), "LUMATRACE_HOME");
    EXPECT_EQ(f.programFolder, dir.Path());
    EXPECT_EQ(f.settingsFile, dir.Path() + "Lumatrace.ini");
    Profile s(f.settingsFile);
    // With no Data key, the data folder is the program folder plus "data/".
    EXPECT_EQ(DataFolder(s, f.programFolder), dir.Path() + "data/");
    s.WriteString("Paths", "Data", "C:\\meter\\files");
    // A stored value has its backslashes turned to forward slashes and gains a trailing slash.
    EXPECT_EQ(DataFolder(s, f.programFolder), "C:/meter/files/");
}

TEST(AppFolders, XdgConfigHomeIsUsedWithoutOverride) {
    testutil::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    ::unsetenv("LUMATRACE_HOME");
    // With no override folder and LUMATRACE_HOME unset, the program folder is XDG_CONFIG_HOME,
    // then the application name, then a slash.
    AppFolders f = ResolveAppFolders("lumatrace", "Lumatrace.ini", "", "LUMATRACE_HOME");
    EXPECT_EQ(f.programFolder, dir.Path() + "lumatrace/");
}

// The window's place is remembered apart from the settings, where the desktop keeps state.
TEST(AppFolders, StateFolderFollowsXdgStateHome) {
    const char* home = std::getenv("HOME");
    // HOME is saved here so it can be restored, because the steps below change and then unset it.
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(StateFolder("lumatrace"), "/var/state/lumatrace/");
    // A relative value is not a place the desktop means: the default stands.
    ::setenv("XDG_STATE_HOME", "state", 1);
    EXPECT_EQ(StateFolder("lumatrace"), "/home/someone/.local/state/lumatrace/");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(StateFolder("lumatrace"), "/home/someone/.local/state/lumatrace/");
    ::unsetenv("HOME");
    // With neither XDG_STATE_HOME nor HOME set there is no state folder, and the result is empty.
    EXPECT_EQ(StateFolder("lumatrace"), "");
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(CliArgs, OptionsFlagsAndPositionals) {
    // Names listed in the second argument are flags that take no value. Other options take the
    // next word ("--units dBmV") or the text after "=". After "--", every word is positional, even
    // "--odd".
    CliArgs a({"--units", "dBmV", "file.csv", "--all", "--to=/tmp", "--", "--odd"}, {"all"});
    EXPECT_EQ(a.Get("units", ""), "dBmV");
    EXPECT_TRUE(a.Has("all"));
    EXPECT_EQ(a.Get("to", ""), "/tmp");
    EXPECT_EQ(a.Positional(), (std::vector<std::string>{"file.csv", "--odd"}));
    // An option that needs a value but is the last word sets Error.
    CliArgs bad({"--units"}, {});
    EXPECT_FALSE(bad.Error().empty());
}

TEST(CliArgs, ProblemsAndTheOptionsAUsageNames) {
    // The positionals are checked against the names in order: the first name with no argument is
    // reported, and so is the first argument beyond the list.
    EXPECT_EQ(ArgumentProblem(CliArgs({}, {}), {"IN", "OUT"}), "missing IN");
    EXPECT_EQ(ArgumentProblem(CliArgs({"a"}, {}), {"IN", "OUT"}), "missing OUT");
    EXPECT_EQ(ArgumentProblem(CliArgs({"a", "b"}, {}), {"IN", "OUT"}), "");
    EXPECT_EQ(ArgumentProblem(CliArgs({"a", "b", "c"}, {}), {"IN", "OUT"}), "unexpected argument 'c'");
    // A true third argument lets the last name take any number of extra arguments.
    EXPECT_EQ(ArgumentProblem(CliArgs({"a", "b", "c"}, {}), {"FILE"}, true), "");
    EXPECT_EQ(ArgumentProblem(CliArgs({"a", "--to"}, {}), {"FILE"}), "option --to needs a value");
    // Option names are taken from the usage text in order of appearance. For "-o OUT", the name
    // listed is "out", its value word in lower case.
    EXPECT_EQ(UsageOptions("get [--set 0-3] [--to DIR] [--sort-by-freq on|off] (--all | NAME...)"),
              (std::vector<std::string>{"set", "to", "sort-by-freq", "all"}));
    EXPECT_EQ(UsageOptions("export FILE [-o OUT]"), std::vector<std::string>{"out"});
    EXPECT_TRUE(UsageOptions("convert IN OUT").empty());
}

// Whatever a meter's file name or a web site's message holds, what reaches the terminal cannot
// move the cursor, set colours or split a tab-separated line, and reads back one way.
TEST(TerminalSafe, EscapesEverythingATerminalWouldObey) {
    // Each case gives the input, its escaped form, and its escaped form when line ends are kept.
    struct Case {
        std::string in, out, outKeepingLines;
    } cases[] = {
        {"SCAN1.SPC", "SCAN1.SPC", "SCAN1.SPC"},
        {"E\x1b[2Jx", "E\\x1B[2Jx", "E\\x1B[2Jx"},
        {"A\tB", "A\\tB", "A\\tB"},
        {"line\nnext\r", "line\\nnext\\r", "line\nnext\r"},
        {std::string("N\0L", 3), "N\\x00L", "N\\x00L"},
        {"\x01\x1f\x7f", "\\x01\\x1F\\x7F", "\\x01\\x1F\\x7F"},
        {"C:\\x1B", "C:\\\\x1B", "C:\\\\x1B"},
        // UTF-8 passes whole; the C1 controls (U+0080..U+009F), a lone 8-bit CSI, cut and overlong
        // sequences and surrogates do not.
        {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa1",
         "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa1",
         "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa1"},
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m", "\\xC2\\x9B31m"},
        {"\x9b"
         "31m",
         "\\x9B31m", "\\x9B31m"},
        {"end\xe2\x82", "end\\xE2\\x82", "end\\xE2\\x82"},
        {"\xc0\xaf\xed\xa0\x80", "\\xC0\\xAF\\xED\\xA0\\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::TerminalSafe(c.in), c.out) << c.out;
        // Passing true leaves \n and \r as they are. A tab and every other control character are
        // still escaped.
        EXPECT_EQ(platform::TerminalSafe(c.in, true), c.outKeepingLines) << c.out;
    }
}
