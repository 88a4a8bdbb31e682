/*
 * Checks the set-file reader at three levels: NextToken reading typed tokens from a TokenSource,
 * ElementText formatting stored values, and ParseSetText or ParseSetFile building a tree of sets,
 * tables and rows that Root, FindElement and FindTable query. The parse tests capture the trace in
 * a string to check error lines and that every object is deleted.
 */
#include "viewer/satellite/set_file.h"

#include <gtest/gtest.h>

#include "platform/trace.h"
#include "test_util.h"

namespace {

using namespace satellite;

struct TokenCase {
    const char* input;
    int kind;
    int32_t number;
    int places;
    const char* text;
    const char* rest;  // what the next token starts with (the pushed-back character)
};

TEST(SetFileTokens, NumbersTextsAndPunctuation) {
    // Worked cases: "1.2.3" gives 123 with 1 place, so a later dot restarts the count of places;
    // "+-3" stops at the minus, yields 0 and pushes the minus back; "-2147483648" must not flag
    // overflow; an unclosed quote or a bare word is kTokOther.
    const TokenCase cases[] = {
        {"12.50,", kTokNumber, 1250, 2, "", ","},
        {"7}", kTokNumber, 7, 0, "", "}"},
        {"1.2.3 ", kTokNumber, 123, 1, "", ""},
        {"-.5]", kTokNumber, -5, 1, "", "]"},
        {"-+3", kTokNumber, -3, 0, "", ""},
        {"+-3", kTokNumber, 0, 0, "", "-"},
        {"-2147483648", kTokNumber, -2147483647 - 1, 0, "", ""},
        {"\"a\\\"", kTokText, 0, 0, "a\\", ""},  // no escapes: the backslash is a character
        {"  \r\n\t\"x y\"", kTokText, 0, 0, "x y", ""},
        {"\"open", kTokOther, 0, 0, "", ""},
        {"true", kTokOther, 0, 0, "", ""},
        {"", kTokEnd, 0, 0, "", ""},
        {":", kTokColon, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SetFile f;
        TokenSource src(c.input);
        EXPECT_EQ(f.NextToken(src), c.kind) << c.input;
        if (c.kind == kTokNumber) {
            EXPECT_EQ(f.TokenNumber(), c.number) << c.input;
            EXPECT_EQ(f.TokenPlaces(), c.places) << c.input;
            EXPECT_FALSE(f.TokenOverflow()) << c.input;
        }
        if (c.kind == kTokText) {
            EXPECT_EQ(f.TokenText(), c.text) << c.input;
        }
        // The delimiter that ended the token stays in the source, so the next Get returns it.
        if (*c.rest) {
            int next = src.Get();
            EXPECT_EQ(next, static_cast<unsigned char>(c.rest[0])) << c.input;
        }
    }
}

// An out-of-range number is still a number token, with TokenOverflow set instead of a wrapped
// value.
TEST(SetFileTokens, LimitsOfNumbersAndTexts) {
    for (const char* big : {"2147483648", "-2147483649", "99999999999999999999"}) {
        SetFile f;
        TokenSource src(big);
        EXPECT_EQ(f.NextToken(src), kTokNumber);
        EXPECT_TRUE(f.TokenOverflow()) << big;
    }
    SetFile f;
    // The 300 characters are cut to 255, but the whole quoted text is consumed, so the comma comes
    // next.
    std::string longText = "\"" + std::string(300, 'a') + "\",";
    TokenSource src(longText);
    EXPECT_EQ(f.NextToken(src), kTokText);
    EXPECT_EQ(f.TokenText(), std::string(255, 'a'));
    EXPECT_EQ(f.NextToken(src), kTokComma);
}

TEST(SetFileElements, ElementText) {
    // Values are integers scaled by places: 970 with 1 place prints 97.0, and -5 with 3 places is
    // padded to -0.005.
    auto number = [](int32_t v, int places) {
        Element e;
        e.kind = kElemNumber;
        e.number = v;
        e.places = static_cast<uint8_t>(places);
        return ElementText(&e);
    };
    EXPECT_EQ(number(970, 1), "97.0");
    EXPECT_EQ(number(-5, 1), "-0.5");
    EXPECT_EQ(number(12, 0), "12");
    EXPECT_EQ(number(-5, 3), "-0.005");
    EXPECT_EQ(number(-2147483647 - 1, 0), "-2147483648");
    EXPECT_EQ(number(1234567890, 2), "12345678.90");
    Element t;
    t.kind = kElemTable;
    EXPECT_EQ(ElementText(&t), "");
    EXPECT_EQ(ElementText(nullptr), "");
}

struct ParseCase {
    const char* text;
    int status;
    const char* traceLine;  // expected somewhere in the trace ("" for none)
};

TEST(SetFileParse, StatusesAndErrorLines) {
    // deep nests ten tables below the top set and never closes them; nine nests nine and closes
    // them all, so the depth limit lies between the two.
    std::string deep = "{\"a\":";
    for (int i = 0; i < 10; ++i) deep += "[{\"a\":";
    const std::string nine =
        "{\"a\":[{\"a\":[{\"a\":[{\"a\":[{\"a\":[{\"a\":[{\"a\":[{\"a\":[{\"a\":[{\"x\":1}]}]}]}]}]}]}]}]}]}";
    // Empty sets and tables, a set or a text where a row is expected, and an overflowing number
    // are all syntax errors.
    const ParseCase cases[] = {
        {"{\"a\":1,\"b\":[{\"c\":\"d\"},{\"c\":2}]}", kParseEnd, "End table\n"},
        {"{}", kParseSyntax, "Error state 1 token 1\n"},
        {"{\"a\":[]}", kParseSyntax, "Error state 7 token 3\n"},
        {"{\"a\":{\"b\":1}}", kParseSyntax, "Error state 3 token 0\n"},
        {"{\"a\":[\"x\"]}", kParseSyntax, "Error state 7 token 6\n"},
        {"{\"a\":1}]", kParseTopClose, "End table\n"},
        {"{\"a\":[{\"b\":1}", kParseEnd, "EOF before end of set\n"},
        {"{\"a\":true}", kParseEnd, ""},
        {"[1]", kParseSyntax, "Error state 0 token 2\n"},
        {"{\"n\":2147483648}", kParseSyntax, "Error state 3 token 7\n"},
    };
    for (const auto& c : cases) {
        std::string sink;
        platform::SetTraceEnabled(true);
        platform::SetTraceSink(&sink);
        {
            SetFile f;
            EXPECT_EQ(f.ParseSetText(c.text), c.status) << c.text;
        }
        platform::SetTraceSink(nullptr);
        platform::SetTraceEnabled(false);
        if (*c.traceLine) {
            EXPECT_NE(sink.find(c.traceLine), std::string::npos) << c.text << "\n" << sink;
        }
        EXPECT_NE(sink.find("delete file "), std::string::npos);
    }
    SetFile a, b;
    EXPECT_EQ(a.ParseSetText(nine), kParseEnd);
    EXPECT_EQ(b.ParseSetText(deep), kParseSyntax);  // the tenth level ends the reading
    EXPECT_NE(b.Root(), nullptr);
    SetFile missing;
    EXPECT_EQ(missing.ParseSetFile("/nonexistent/scan.json"), kParseCannotOpen);
    EXPECT_EQ(missing.Root(), nullptr);
}

TEST(SetFileParse, TreeKeepsWhatWasReadBeforeAnError) {
    SetFile f;
    // The bare word null ends reading with kParseEnd and is not stored, so only the three elements
    // before it remain.
    EXPECT_EQ(
        f.ParseSetText("{\"v\":3,\"t\":[{\"a\":\"1\"},{\"a\":\"2\",\"b\":-1.25}],\"w\":\"x\",\"bad\":null}"),
        kParseEnd);
    const ElementSet* root = f.Root();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count, 3);
    EXPECT_EQ(ElementText(FindElement(root, "v")), "3");
    EXPECT_EQ(ElementText(FindElement(root, "w")), "x");
    // Names are matched with case.
    EXPECT_EQ(FindElement(root, "V"), nullptr);
    EXPECT_EQ(FindTable(root, "v"), nullptr);
    const ElementTable* t = FindTable(root, "t");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(ElementText(FindElement(&t->rows[1], "b")), "-1.25");
}

TEST(SetFileParse, FreeingTracesEveryObject) {
    std::string sink;
    platform::SetTraceEnabled(true);
    platform::SetTraceSink(&sink);
    {
        SetFile f;
        f.ParseSetText("{\"a\":1,\"t\":[{\"b\":2},{\"b\":3}]}");
    }
    platform::SetTraceSink(nullptr);
    platform::SetTraceEnabled(false);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = sink.find(what); p != std::string::npos; p = sink.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Start level 0\n"), 1u);
    EXPECT_EQ(count("Start table\n"), 1u);
    EXPECT_EQ(count("Start row\n"), 1u);
    EXPECT_EQ(count("delete element "), 4u);  // a, t, and one b per row
    // The root and each of the two rows are sets, giving three.
    EXPECT_EQ(count("delete set "), 3u);
    EXPECT_EQ(count("delete table "), 1u);
    EXPECT_EQ(count("delete file "), 1u);
    // The file's deletion must be the last trace entry, filling its final 21 characters.
    EXPECT_EQ(sink.rfind("delete file "), sink.size() - 21);
}

}  // namespace
