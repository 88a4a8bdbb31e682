#pragma once
// Small argument parser and verb registry shared by the command-line programs.
//
// A verb is a file of its own in the program's folder that registers itself:
//   static platform::CliVerb reg{"show", "show [--units U] FILE", "Print a typed table.", &RunShow};
// so each feature adds its verbs without touching a shared list.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Text from outside (a meter's file names, a web site's message files) made safe to print: no
// byte of it can move the cursor, change colours or the title, or split a tab-separated field.
// Control characters, DEL, the C1 controls and bytes that are no UTF-8 become "\t", "\n", "\r"
// or "\xNN", and a backslash becomes "\\" so that the escaped text reads back one way. With
// `keepLineBreaks` line feeds and carriage returns pass (message texts that are made of lines).
std::string TerminalSafe(std::string_view text, bool keepLineBreaks = false);

// Options are "--name value" or "--name=value"; names listed as flags take no value.
// Everything else (and everything after "--") is positional.
class CliArgs {
public:
    CliArgs() = default;
    CliArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags);

    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    std::optional<std::string> Get(const std::string& name) const;
    std::string Get(const std::string& name, const std::string& def) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> All(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return positional_; }
    // Set when an option that needs a value had none.
    const std::string& Error() const { return error_; }

private:
    std::multimap<std::string, std::string> values_;
    std::vector<std::string> positional_;
    std::string error_;
};

// Global options that precede the verb (--port, --home, ...) plus the verb's own words.
struct CliContext {
    CliArgs global;
    std::vector<std::string> words;  // the words after the verb
    std::string program;             // "lumatrace-cli"
};

using CliRun = std::function<int(const CliContext&)>;

struct CliVerb {
    CliVerb(std::string name, std::string usage, std::string summary, CliRun run);
    std::string name, usage, summary;
    CliRun run;
};

// What is wrong with the positional words, in users' words: "missing FILE" when fewer than
// `names` were given, "unexpected argument 'x'" when more (unless `more` allows a list, as for
// FILE...), the missing value of an option; empty when they are fine.
std::string ArgumentProblem(const CliArgs& args, const std::vector<std::string>& names, bool more = false);

// "PROGRAM: PROBLEM" on stderr, before a verb's usage line.
void PrintProblem(const CliContext& ctx, const std::string& problem);

// The options a verb's usage text names ("--units" in "show [--units dBm|dBmV|dBuV] FILE").
std::vector<std::string> UsageOptions(const std::string& usage);

const std::vector<const CliVerb*>& CliVerbs();
const CliVerb* FindCliVerb(const std::string& name);

// Runs a command-line program: global options up to the verb, then the verb. Global options that
// take a value are named in globalValued, the others in globalFlags.
int CliMain(int argc, char** argv, const std::string& program, const std::string& about,
            const std::vector<std::string>& globalValued, const std::vector<std::string>& globalFlags);

}  // namespace platform
