#include "platform/cli.h"

#include <algorithm>
#include <cstdio>

#include "platform/version.h"

namespace platform {

CliArgs::CliArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags) {
    bool rest = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (rest || a.size() < 3 || a.compare(0, 2, "--") != 0) {
            if (a == "--") {
                rest = true;
                continue;
            }
            positional_.push_back(a);
            continue;
        }
        std::string name = a.substr(2);
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            values_.emplace(name.substr(0, eq), name.substr(eq + 1));
        } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
            values_.emplace(name, "");
        } else if (i + 1 < argv.size()) {
            values_.emplace(name, argv[++i]);
        } else {
            error_ = "option --" + name + " needs a value";
        }
    }
}

std::optional<std::string> CliArgs::Get(const std::string& name) const {
    auto range = values_.equal_range(name);
    if (range.first == range.second) return std::nullopt;
    auto last = range.second;
    --last;
    return last->second;
}

std::string CliArgs::Get(const std::string& name, const std::string& def) const {
    auto v = Get(name);
    return v ? *v : def;
}

std::vector<std::string> CliArgs::All(const std::string& name) const {
    std::vector<std::string> out;
    auto range = values_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}

namespace {
std::vector<const CliVerb*>& Registry() {
    static std::vector<const CliVerb*> verbs;
    return verbs;
}
}  // namespace

CliVerb::CliVerb(std::string n, std::string u, std::string s, CliRun r)
    : name(std::move(n)), usage(std::move(u)), summary(std::move(s)), run(std::move(r)) {
    auto& reg = Registry();
    reg.push_back(this);
    std::sort(reg.begin(), reg.end(), [](const CliVerb* a, const CliVerb* b) { return a->name < b->name; });
}

const std::vector<const CliVerb*>& CliVerbs() {
    return Registry();
}

const CliVerb* FindCliVerb(const std::string& name) {
    for (const CliVerb* v : Registry())
        if (v->name == name) return v;
    return nullptr;
}

namespace {
void PrintHelp(const std::string& program, const std::string& about) {
    std::printf("%s\n\nUsage: %s [GLOBAL OPTIONS] VERB [ARGS]\n\nVerbs:\n", about.c_str(), program.c_str());
    for (const CliVerb* v : CliVerbs()) std::printf("  %-12s %s\n", v->name.c_str(), v->summary.c_str());
    std::printf("\n'%s VERB --help' shows a verb's usage; '%s --version' the program's version.\n",
                program.c_str(), program.c_str());
}
}  // namespace

int CliMain(int argc, char** argv, const std::string& program, const std::string& about,
            const std::vector<std::string>& globalValued, const std::vector<std::string>& globalFlags) {
    std::vector<std::string> globals;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            PrintHelp(program, about);
            return 0;
        }
        if (a == "--version") {
            PrintVersion(program.c_str());
            return 0;
        }
        if (a.compare(0, 2, "--") != 0) break;
        std::string name = a.substr(2);
        size_t eq = name.find('=');
        std::string bare = eq == std::string::npos ? name : name.substr(0, eq);
        if (std::find(globalFlags.begin(), globalFlags.end(), bare) != globalFlags.end()) {
            globals.push_back(a);
        } else if (std::find(globalValued.begin(), globalValued.end(), bare) != globalValued.end()) {
            globals.push_back(a);
            if (eq == std::string::npos) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "%s: option %s needs a value\n", program.c_str(), a.c_str());
                    return 64;
                }
                globals.push_back(argv[++i]);
            }
        } else {
            std::fprintf(stderr, "%s: unknown option %s (see --help)\n", program.c_str(), a.c_str());
            return 64;
        }
    }
    if (i >= argc) {
        PrintHelp(program, about);
        return 64;
    }
    const CliVerb* verb = FindCliVerb(argv[i]);
    if (!verb) {
        std::fprintf(stderr, "%s: unknown verb '%s' (see --help)\n", program.c_str(), argv[i]);
        return 64;
    }
    CliContext ctx;
    ctx.program = program;
    ctx.global = CliArgs(globals, globalFlags);
    for (int k = i + 1; k < argc; ++k) {
        std::string w = argv[k];
        if (w == "--help" || w == "-h") {
            std::printf("Usage: %s %s\n\n%s\n", program.c_str(), verb->usage.c_str(), verb->summary.c_str());
            return 0;
        }
        ctx.words.push_back(w);
    }
    return verb->run(ctx);
}

}  // namespace platform
