/*
 * Runs a command-line program whose work is split into verbs that register themselves by
 * constructing CliVerb objects. CliMain reads the global options before the verb, finds the verb
 * by name, rejects any later option that the verb's usage text does not mention, and then calls
 * the verb with a CliContext that holds the remaining words. CliArgs splits words into positional
 * arguments and named options, and ArgumentProblem checks their count. TerminalSafe escapes text
 * before it is printed. Every usage error ends with exit status 64.
 */
#include "platform/cli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/version.h"

namespace platform {

std::string TerminalSafe(std::string_view text, bool keepLineBreaks) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Writes a byte as "\x" plus two uppercase hex digits; for example, ESC (0x1B) becomes "\x1B".
    auto escapeByte = [&](unsigned char b) {
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The backslash is doubled so that a literal backslash in the input can't be read as one
        // of the escapes this function writes.
        if (b == '\\') {
            out += "\\\\";
        } else if ((b == '\n' || b == '\r') && keepLineBreaks) {
            out += static_cast<char>(b);
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            escapeByte(b);
        } else if (b >= 0x80) {
            // A whole UTF-8 sequence passes, except the C1 controls (U+0080..U+009F), which some
            // terminals obey like ESC sequences.
            std::size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
            // The sequence must also fit inside the text and every following byte must have the
            // form 10xxxxxx.
            bool whole = len > 0 && b < 0xF5 && i + len <= text.size();
            for (std::size_t k = 1; whole && k < len; ++k)
                whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            // Worked example: C2 85 is U+0085. Here b1 = 0x85 <= 0x9F, so the sequence is refused.
            // C2 becomes "\xC2", and 85, taken next as a lone continuation byte, becomes "\x85".
            const auto b1 = whole ? static_cast<unsigned char>(text[i + 1]) : 0;
            // Overlong and surrogate forms are no UTF-8 either.
            if (whole && ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
                          (b == 0xF4 && b1 >= 0x90) || (b == 0xC2 && b1 <= 0x9F)))
                whole = false;
            // Only the lead byte is consumed, so the bytes after it are checked again from the
            // start.
            if (!whole) {
                escapeByte(b);
                ++i;
                continue;
            }
            out.append(text.substr(i, len));
            i += len;
            continue;
        } else {
            out += static_cast<char>(b);
        }
        ++i;
    }
    return out;
}

CliArgs::CliArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags) {
    bool rest = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Words shorter than 3 characters, such as "-o", and words that do not start with "--" are
        // positional. After "--", every word is positional.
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
        // "--name=value" keeps its value, a listed flag keeps an empty value, and any other option
        // takes the next word as its value, even when that word starts with "--".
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
    // With a repeated option, the last entry of the name's equal range wins, and All returns every
    // entry.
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

// A parse error is reported first. With names {"IN", "OUT"} and one positional argument, the
// result is "missing OUT". Extra arguments are allowed only when more is set.
std::string ArgumentProblem(const CliArgs& args, const std::vector<std::string>& names, bool more) {
    if (!args.Error().empty()) return args.Error();
    const auto& given = args.Positional();
    if (given.size() < names.size()) return "missing " + names[given.size()];
    if (given.size() > names.size() && !more) return "unexpected argument '" + given[names.size()] + "'";
    return {};
}

void PrintProblem(const CliContext& ctx, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), problem.c_str());
}

// "convert IN [--out OUT] [--dry-run]" yields "out" and "dry-run". A bare "--" yields nothing, and
// setting at to end - 2 makes the next search start just past the name.
std::vector<std::string> UsageOptions(const std::string& usage) {
    std::vector<std::string> out;
    for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < usage.size() &&
               (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            ++end;
        if (end > at + 2) out.push_back(usage.substr(at + 2, end - at - 2));
        at = end - 2;
    }
    // "-o OUT" is the short form of "--out OUT" wherever a verb offers it.
    for (std::size_t at = usage.find("-o "); at != std::string::npos; at = usage.find("-o ", at + 1)) {
        // The check on the preceding character keeps "--o " from counting as the short form.
        if (at == 0 || usage[at - 1] != '-') {
            out.push_back("out");
            break;
        }
    }
    return out;
}

namespace {
std::vector<const CliVerb*>& Registry() {
    static std::vector<const CliVerb*> verbs;
    return verbs;
}
}  // namespace

// The registry is a function-local static, so it already exists when a static CliVerb's
// constructor runs. It is sorted after each insertion so that help lists the verbs by name.
CliVerb::CliVerb(std::string n, std::string u, std::string s, CliRun r)
    : name(std::move(n)), usage(std::move(u)), summary(std::move(s)), run(std::move(r)) {
    auto& reg = Registry();
    reg.push_back(this);
    std::sort(reg.begin(), reg.end(), [](const CliVerb* a, const CliVerb* b) { return a->name < b->name; });
}

const std::vector<const CliVerb*>& CliVerbs() {
    return Registry();
}

// A linear search; if two verbs share a name, the first one in sorted order is returned.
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
        // The first word that does not start with "--" is taken as the verb. Help and version
        // requests are answered at once with status 0 only when they come before the verb.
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
    // With no verb, help is printed to stdout, but the exit status still reports a usage error.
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
    // The global words are parsed again by CliArgs with the same flag list, so "--name value"
    // pairs collected above are joined back together.
    ctx.global = CliArgs(globals, globalFlags);
    for (int k = i + 1; k < argc; ++k) {
        std::string w = argv[k];
        // Any word after the verb that equals "--help" or "-h" prints the verb's usage and ends
        // the run.
        if (w == "--help" || w == "-h") {
            std::printf("Usage: %s %s\n\n%s\n", program.c_str(), verb->usage.c_str(), verb->summary.c_str());
            return 0;
        }
        ctx.words.push_back(w);
    }
    // An option the verb does not name in its usage would otherwise be read and ignored, and the
    // user would never learn that the run did not do what was asked.
    const std::vector<std::string> known = UsageOptions(verb->usage);
    // Options after "--" are not checked, and short words are skipped.
    for (const std::string& w : ctx.words) {
        if (w == "--") break;
        if (w.size() < 3 || w.compare(0, 2, "--") != 0) continue;
        // Only the part before '=' is compared; for example, "--out=x.png" is checked as "out".
        const std::string name =
            w.substr(2, w.find('=') == std::string::npos ? std::string::npos : w.find('=') - 2);
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const bool global = std::find(globalValued.begin(), globalValued.end(), name) != globalValued.end() ||
                            std::find(globalFlags.begin(), globalFlags.end(), name) != globalFlags.end();
        // A global option placed after the verb gets its own message, because the global scan
        // above stopped at the verb.
        if (global)
            std::fprintf(stderr, "%s: option --%s goes before the verb %s\n", program.c_str(), name.c_str(),
                         verb->name.c_str());
        else
            std::fprintf(stderr, "%s: unknown option --%s\n", program.c_str(), name.c_str());
        std::fprintf(stderr, "usage: %s %s\n", program.c_str(), verb->usage.c_str());
        return 64;
    }
    // The verb's return value becomes the program's exit status.
    return verb->run(ctx);
}

}  // namespace platform
