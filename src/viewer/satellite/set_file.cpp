/*
 * Reads a remote limit scan into a tree of element sets and tables, one token at a time. NextToken
 * turns characters into tokens and leaves each token's text or number in the SetFile; ParseStored
 * looks up each (state, token) pair in a transition table and runs that pair's action. Actions
 * append elements to the current set, open rows, or open and close nested tables, using a saved
 * stack of levels. Elements are carved out of fixed blocks, and names and texts point into source
 * texts the SetFile keeps, so the tree stays valid as long as the SetFile does. The lookup and
 * fixed-point helpers then read the finished tree.
 */
#include "viewer/satellite/set_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/trace.h"

namespace satellite {
namespace {

// States of the reader.
enum State {
    kStart = 0,
    kExpectName = 1,
    kAfterName = 2,
    kExpectValue = 3,
    kAfterText = 4,
    kAfterNumber = 5,
    kAfterObject = 6,
    kAfterTableOpen = 7,
    kAfterTableClose = 8,
};

// What a transition does to the tree before the state moves on; kNone only changes the state.
enum Action { kNone, kStartLevel0, kStartRow, kTakeName, kAddText, kAddNumber, kStartTable, kEndTable };

// One row of the reader's grammar: in `state`, `token` leads to `next` after running `action`.
struct Transition {
    int state;
    int token;
    int next;
    Action action;
};

// Every (state, token) pair not listed is a syntax error.
constexpr Transition kTransitions[] = {
    {kStart, kTokSetOpen, kExpectName, kStartLevel0},
    {kExpectName, kTokSetOpen, kExpectName, kStartRow},
    {kExpectName, kTokText, kAfterName, kTakeName},
    {kAfterName, kTokColon, kExpectValue, kNone},
    {kExpectValue, kTokTableOpen, kAfterTableOpen, kNone},
    {kExpectValue, kTokText, kAfterText, kAddText},
    {kExpectValue, kTokNumber, kAfterNumber, kAddNumber},
    {kAfterText, kTokSetClose, kAfterObject, kNone},
    {kAfterText, kTokComma, kExpectName, kNone},
    {kAfterNumber, kTokSetClose, kAfterObject, kNone},
    {kAfterNumber, kTokComma, kExpectName, kNone},
    {kAfterObject, kTokTableClose, kAfterTableClose, kEndTable},
    {kAfterObject, kTokComma, kExpectName, kNone},
    {kAfterTableOpen, kTokSetOpen, kExpectName, kStartTable},
    {kAfterTableClose, kTokSetClose, kAfterObject, kNone},
    {kAfterTableClose, kTokComma, kExpectName, kNone},
};

// A linear search of the transition table; nullptr means the token is out of place in that state.
const Transition* FindTransition(int state, int token) {
    for (const auto& t : kTransitions)
        if (t.state == state && t.token == token) return &t;
    return nullptr;
}

// The pointer cut to an unsigned so it fits the trace's %08X.
unsigned Address(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Declared ahead because sets and tables trace each other in turn.
void TraceSet(const ElementSet& set);

void TraceTable(const ElementTable& table) {
    for (const auto& row : table.rows) TraceSet(row);
    platform::trace("delete table %08X\n", Address(&table));
}

void TraceSet(const ElementSet& set) {
    for (const Element* e = set.first; e; e = e->next) {
        if (e->table) TraceTable(*e->table);
        platform::trace("delete element %08X\n", Address(e));
    }
    platform::trace("delete set %08X\n", Address(&set));
}

}  // namespace

// Tracing only reports the frees; the members' own destructors release the blocks, rows and
// sources afterwards.
SetFile::~SetFile() {
    if (platform::TraceEnabled()) FreeTrace();
}

// Traces every top-level object in file order, then the file itself.
void SetFile::FreeTrace() const {
    for (const auto& set : rootChain_) TraceSet(set);
    platform::trace("delete file %08X\n", Address(this));
}

int SetFile::NextToken(TokenSource& src) {
    for (;;) {
        int c = src.Get();
        if (c < 0) return kTokEnd;
        // A sign or a digit starts a number; "+" directly after "-" is also skipped.
        if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
            bool negative = false;
            if (c == '-') {
                negative = true;
                c = src.Get();
            }
            if (c == '+') c = src.Get();
            // The magnitude is kept in 64 bits and checked against what 32 signed bits hold.
            const int64_t limit = negative ? 2147483648LL : 2147483647LL;
            int64_t value = 0;
            // -1 until a "." is seen, so a number without a point ends with 0 places; "97.0" gives
            // value 970 and places 1.
            int places = -1;
            overflow_ = false;
            // Digits after the first overflow are still consumed, so the whole number stays one
            // token.
            while (c == '.' || (c >= '0' && c <= '9')) {
                if (c == '.') {
                    places = 0;
                } else {
                    if (!overflow_) {
                        value = value * 10 + (c - '0');
                        if (value > limit) overflow_ = true;
                    }
                    // More than 255 places is refused because Element::places is one byte.
                    if (places >= 0 && ++places > 255) overflow_ = true;
                }
                c = src.Get();
            }
            // The character that ended the number belongs to the next token.
            if (c >= 0) src.Unget(c);
            if (places < 0) places = 0;
            // A value that overflowed is zeroed; ParseStored then sees overflow_ and refuses the
            // token.
            if (overflow_) value = 0;
            number_ = static_cast<int32_t>(negative ? -value : value);
            places_ = places > 255 ? 255 : places;
            return kTokNumber;
        }
        if (c == '"') {
            // No escapes: the next double quote always ends the text.
            const size_t start = src.Position();
            for (;;) {
                c = src.Get();
                if (c < 0) return kTokOther;
                if (c == '"') {
                    // Position is already past the closing quote, hence the -1; the text is cut to
                    // kMaxText characters.
                    size_t length = src.Position() - 1 - start;
                    text_ = src.Slice(start, length < kMaxText ? length : kMaxText);
                    return kTokText;
                }
            }
        }
        switch (c) {
            case ' ':
            case '\t':
            case '\r':
            // White space between tokens is skipped by looping, never returned.
            case '\n': continue;
            case ',': return kTokComma;
            case ':': return kTokColon;
            case '[': return kTokTableOpen;
            case ']': return kTokTableClose;
            case '{': return kTokSetOpen;
            case '}': return kTokSetClose;
            default: return kTokOther;
        }
    }
}

// Links a new element, named with the pending name, to the end of the current set. Blocks are
// never resized, so element addresses held in `next`, `first` and `last` stay valid as more are
// added.
Element& SetFile::Append(int kind) {
    // used_ starts at kBlock, so the first element also allocates the first block.
    if (used_ == kBlock) {
        blocks_.push_back(std::make_unique<Element[]>(kBlock));
        used_ = 0;
    }
    Element& e = blocks_.back()[used_++];
    e.name = pendingName_;
    e.kind = kind;
    if (current_->last) {
        current_->last->next = &e;
    } else {
        current_->first = &e;
    }
    current_->last = &e;
    ++current_->count;
    return e;
}

int SetFile::ParseSetFile(const std::string& path) {
    std::string data;
    if (!ReadFileText(path, &data)) return kParseCannotOpen;
    // The text is kept in sources_ before parsing because every name and text view points into it.
    sources_.push_back(std::move(data));
    return ParseStored(sources_.back());
}

int SetFile::ParseSetText(std::string_view data) {
    // A copy is stored, so the caller's text need not outlive the SetFile.
    sources_.emplace_back(data);
    return ParseStored(sources_.back());
}

int SetFile::ParseStored(std::string_view data) {
    TokenSource src(data);
    // Each parse starts from the top state; the tree of an earlier parse stays and a new top
    // object is appended to it.
    int state = kStart;
    level_ = 0;
    complete_ = false;
    for (;;) {
        int token = NextToken(src);
        // Recorded for every token, so after the loop it tells where reading stopped.
        stopOffset_ = src.Position();
        if (token == kTokEnd || token == kTokOther) {
            // Zero bytes or a Ctrl-Z after the last "}" are padding, not a character out of place.
            const bool padding =
                token == kTokOther && stopOffset_ > 0 &&
                data.substr(stopOffset_ - 1).find_first_not_of(std::string_view(" \t\r\n\0\x1a", 6)) ==
                    std::string_view::npos;
            // Whole only when the text ran out (or only padding followed) right after the top
            // object closed, with no table still open.
            complete_ = (token == kTokEnd || padding) && state == kAfterObject && level_ == 0;
            break;
        }
        // Depth is checked before kStartTable increments level_, so levels_ is indexed at most by
        // kMaxLevel.
        const Transition* t = FindTransition(state, token);
        // A table nested deeper than the reader keeps track of, or a number that does not fit,
        // ends the reading exactly like a token out of place.
        bool refused =
            !t || (token == kTokNumber && overflow_) || (t->action == kStartTable && level_ >= kMaxLevel);
        if (refused) {
            platform::trace("Error state %d token %d\n", state, token);
            return kParseSyntax;
        }
        switch (t->action) {
            case kNone: break;
            // A "{" at the very start opens a top object; rows after it at this level go to
            // rootChain_.
            case kStartLevel0:
                rootChain_.emplace_back();
                current_ = &rootChain_.back();
                currentChain_ = &rootChain_;
                level_ = 0;
                platform::trace("Start level 0\n");
                break;
            // A "{" after a "," between objects appends another row to whichever chain is current,
            // the top chain or a table's rows.
            case kStartRow:
                current_ = &currentChain_->emplace_back();
                platform::trace("Start row\n");
                break;
            case kTakeName: pendingName_ = text_; break;
            case kAddText: Append(kElemText).text = text_; break;
            case kAddNumber: {
                Element& e = Append(kElemNumber);
                e.number = number_;
                e.places = static_cast<uint8_t>(places_);
                break;
            }
            case kStartTable: {
                // The set and chain in use are saved before the table element is added, so "]" can
                // return to them.
                ++level_;
                levels_[level_] = {current_, currentChain_};
                Element& e = Append(kElemTable);
                e.table = std::make_unique<ElementTable>();
                platform::trace("Start table\n");
                // The "{" that had to follow "[" already opened the table's first row here.
                currentChain_ = &e.table->rows;
                current_ = &currentChain_->emplace_back();
                break;
            }
            case kEndTable:
                platform::trace("End table\n");
                // A "]" with no table open ends the parse.
                if (level_ == 0) return kParseTopClose;
                current_ = levels_[level_].set;
                currentChain_ = levels_[level_].chain;
                --level_;
                break;
        }
        state = t->next;
    }
    if (level_ > 0) platform::trace("EOF before end of set\n");
    return kParseEnd;
}

bool ReadFileText(const std::string& path, std::string* out) {
    // Cleared first, so a failed read never leaves earlier contents.
    out->clear();
    std::error_code ec;
    // A folder is refused before any attempt to open it as a stream.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // One allocation of the file's size where the size is known; streams without one are read
    // as they come.
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the stream cannot seek; such a size skips the sized read.
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        out->resize(static_cast<size_t>(size));
        in.read(out->data(), size);
        out->resize(static_cast<size_t>(in.gcount()));
    }
    // Streams without a size, or ones that gave fewer bytes than their size, are read to the end
    // through iterators after the failure bits are cleared.
    if (size <= 0 || in.gcount() < size) {
        in.clear();
        out->append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return true;
}

const Element* FindElement(const ElementSet* set, std::string_view name) {
    if (!set) return nullptr;
    for (const Element* e = set->first; e; e = e->next)
        if (e->name == name) return e;
    return nullptr;
}

const ElementTable* FindTable(const ElementSet* set, std::string_view name) {
    const Element* e = FindElement(set, name);
    return e && e->kind == kElemTable ? e->table.get() : nullptr;
}

// The number's digits are rebuilt with the point put back: number -5 with 1 place gives "5",
// padded to "05", pointed to "0.5", returned as "-0.5".
std::string ElementText(const Element* e) {
    if (!e) return "";
    if (e->kind == kElemText) return std::string(e->text);
    if (e->kind != kElemNumber) return "";
    // Widened to 64 bits so that negating -2147483648 does not overflow.
    int64_t v = e->number;
    std::string digits = std::to_string(v < 0 ? -v : v);
    size_t places = e->places;
    // Zeros are padded in front until there is at least one digit before the point.
    if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
    if (places > 0) digits.insert(digits.size() - places, ".");
    return v < 0 ? "-" + digits : digits;
}

}  // namespace satellite
