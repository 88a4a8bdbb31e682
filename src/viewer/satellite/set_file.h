#pragma once
// Reader of remote limit scan files: a restricted JSON whose top is one object of named values,
// each a text, a number or an array of such objects. The file is read into a tree of element
// sets (objects) and element tables (arrays of objects) by a small state machine; the reading
// stops quietly at the first thing it does not accept and keeps what it built up to there.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace satellite {

enum TokenKind : int {
    kTokSetOpen = 0,     // {
    kTokSetClose = 1,    // }
    kTokTableOpen = 2,   // [
    kTokTableClose = 3,  // ]
    kTokColon = 4,
    kTokComma = 5,
    kTokText = 6,
    kTokNumber = 7,
    kTokEnd = 8,
    kTokOther = 9,
};

enum ElementKind : int { kElemText = 0, kElemNumber = 1, kElemTable = 2 };

struct ElementTable;

struct Element {
    // Names and texts point into the text the file was read from, which the SetFile keeps.
    std::string_view name;
    int kind = kElemText;
    std::string_view text;                // kElemText
    int32_t number = 0;                   // kElemNumber: all digits, the decimal point left out
    uint8_t places = 0;                   // kElemNumber: digits after the point
    std::unique_ptr<ElementTable> table;  // kElemTable
    Element* next = nullptr;              // the next element of its set
};

// One object: its elements in file order, linked from the first.
struct ElementSet {
    Element* first = nullptr;
    Element* last = nullptr;
    uint16_t count = 0;
};

// One array of objects: its rows in order. Rows keep their addresses while more are appended.
struct ElementTable {
    std::deque<ElementSet> rows;
};

// Outcome of ParseSetFile.
enum ParseStatus : int {
    kParseCannotOpen = 1,
    kParseSyntax = 2,    // a token the state does not accept (also: too deep, number too large)
    kParseTopClose = 3,  // "]" closing a table at the top level
    kParseEnd = 9,       // end of file, or a character that starts no token
};

// Characters in one pass, with one character of look-ahead that can be pushed back.
class TokenSource {
public:
    explicit TokenSource(std::string_view data) : data_(data) {}
    // The next character (0-255), or -1 at the end.
    int Get() {
        if (pushed_ >= 0) {
            int c = pushed_;
            pushed_ = -1;
            return c;
        }
        return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_++]) : -1;
    }
    // Position of the next character in the data (a pushed-back character not counted).
    size_t Position() const { return pos_; }
    std::string_view Slice(size_t from, size_t length) const { return data_.substr(from, length); }
    void Unget(int c) { pushed_ = c; }

private:
    std::string_view data_;
    size_t pos_ = 0;
    int pushed_ = -1;
};

class SetFile {
public:
    static constexpr int kMaxLevel = 9;      // tables nest at most this deep
    static constexpr size_t kMaxText = 255;  // characters kept of a text

    SetFile() = default;
    SetFile(const SetFile&) = delete;
    SetFile& operator=(const SetFile&) = delete;
    ~SetFile();

    // Reads the file into the tree; returns a ParseStatus. The tree built so far stays.
    int ParseSetFile(const std::string& path);
    // The same over text already in memory.
    int ParseSetText(std::string_view text);

    // The next token; its text or number stays in TokenText / TokenNumber / TokenPlaces.
    int NextToken(TokenSource& src);
    std::string_view TokenText() const { return text_; }
    int32_t TokenNumber() const { return number_; }
    int TokenPlaces() const { return places_; }
    // Set when the last number token did not fit 32 bits (or had more than 255 places).
    bool TokenOverflow() const { return overflow_; }

    // The last parse read the whole text and every object and list it opened was closed; false
    // for a file cut short, one that stops at a character or token out of place, or no scan.
    bool Complete() const { return complete_; }
    // Where the last parse stopped: the offset just after the last character it read.
    size_t StopOffset() const { return stopOffset_; }
    // The first object of the file; nullptr until a "{" has been read.
    const ElementSet* Root() const { return rootChain_.empty() ? nullptr : &rootChain_.front(); }

private:
    struct Level {
        ElementSet* set = nullptr;                // current when the table began
        std::deque<ElementSet>* chain = nullptr;  // the rows that set belongs to
    };

    int ParseStored(std::string_view data);
    Element& Append(int kind);
    void FreeTrace() const;

    // Elements live in blocks owned by the file, so a large scan costs a few allocations
    // instead of one or more per object.
    static constexpr size_t kBlock = 256;
    std::vector<std::unique_ptr<Element[]>> blocks_;
    size_t used_ = kBlock;

    std::string_view text_;
    int32_t number_ = 0;
    int places_ = 0;
    bool overflow_ = false;

    bool complete_ = false;
    size_t stopOffset_ = 0;
    std::deque<ElementSet> rootChain_;
    std::string_view pendingName_;
    std::deque<std::string> sources_;  // every text read, for the names and texts that point in
    int level_ = 0;
    ElementSet* current_ = nullptr;
    std::deque<ElementSet>* currentChain_ = nullptr;
    Level levels_[kMaxLevel + 1];
};

// Reads a whole file (not a folder) into `out`; false when it cannot be opened.
bool ReadFileText(const std::string& path, std::string* out);

// The first element of the set with exactly that name, or nullptr.
const Element* FindElement(const ElementSet* set, std::string_view name);
// The table of that element when it exists and is a table, or nullptr.
const ElementTable* FindTable(const ElementSet* set, std::string_view name);
// A text's text; a number as fixed-point text ("97.0", "-0.5", "12"); "" for a table or nullptr.
std::string ElementText(const Element* e);

}  // namespace satellite
