/*
 * Tests the layout catalogue. `LoadLayoutTable` turns a JSON object of labelled layouts into rows
 * sorted byte-wise by label, while `LayoutDocumentFault` names the first problem with a document
 * or returns an empty text. The three built-in tables are checked row by row. Loose documents show
 * what loading keeps, and faulty ones show each message. A last test checks the list of supported
 * input layouts.
 */
#include "layouts/layout_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    std::string label;
    int id;
    std::vector<std::string> names;
};

struct TableCase {
    const char* name;
    const char* document;
    std::vector<Row> expected;
};

// GoogleTest prints a parameter through this, so a failing case shows its name rather than raw
// bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Row> Rows(const LayoutTable& table) {
    std::vector<Row> rows;
    for (const auto& entry : table)
        rows.push_back({entry.label, entry.id, entry.names});
    return rows;
}

// `EXPECT_EQ` on row vectors needs this comparison of label, id and names.
bool operator==(const Row& a, const Row& b) {
    return a.label == b.label && a.id == b.id && a.names == b.names;
}

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.label << " id=" << r.id << " [";
    for (const auto& n : r.names)
        *os << n << ' ';
    *os << ']';
}

const std::vector<std::string> k51 = {"L", "R", "C", "LFE", "Ls", "Rs"};
const std::vector<std::string> k71 = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"};
const std::vector<std::string> k91 = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw"};

// `base` is taken by value, so the shared name lists stay unchanged.
std::vector<std::string> Plus(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Rows are in byte-wise label order, so "9.1" comes after "7.1.6", and ids need not rise with the
// order.
const TableCase kTables[] = {
    {"atmos",
     atmosLayoutsJson,
     {
         {"2.0", 0, {"L", "R"}},
         {"3.1", 3, {"L", "R", "C", "LFE"}},
         {"5.1", 7, k51},
         {"5.1.2", 13, Plus(k51, {"Ltm", "Rtm"})},
         {"5.1.4", 14, Plus(k51, {"Ltf", "Rtf", "Ltr", "Rtr"})},
         {"7.1", 11, k71},
         {"7.1.2", 15, Plus(k71, {"Ltm", "Rtm"})},
         {"7.1.4", 16, Plus(k71, {"Ltf", "Rtf", "Ltr", "Rtr"})},
         {"7.1.6", 17, Plus(k71, {"Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr"})},
         {"9.1", 12, k91},
         {"9.1.2", 18, Plus(k91, {"Ltm", "Rtm"})},
         {"9.1.4", 19, Plus(k91, {"Ltf", "Rtf", "Ltr", "Rtr"})},
         {"9.1.6", 20, Plus(k91, {"Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr"})},
     }},
    {"ac3",
     ac3LayoutsJson,
     {
         {"2.0", 0, {"L", "R"}},
         {"2.1", 1, {"L", "R", "LFE"}},
         {"3.0", 2, {"L", "R", "C"}},
         {"3.1", 3, {"L", "R", "C", "LFE"}},
         {"4.0", 4, {"L", "R", "Ls", "Rs"}},
         {"4.1", 5, {"L", "R", "LFE", "Ls", "Rs"}},
         {"5.0", 6, {"L", "R", "C", "Ls", "Rs"}},
         {"5.1", 7, k51},
         {"6.0", 8, {"L", "R", "Ls", "Rs", "Lrs", "Rrs"}},
         {"6.1", 9, {"L", "R", "LFE", "Ls", "Rs", "Lrs", "Rrs"}},
         {"7.0", 10, {"L", "R", "C", "Ls", "Rs", "Lrs", "Rrs"}},
         {"7.1", 11, k71},
     }},
    {"truehd", truehdLayoutsJson, {{"2.0", 0, {"L", "R"}}, {"5.1", 7, k51}, {"7.1", 11, k71}}},
};

class BuiltInTables : public testing::TestWithParam<TableCase> {};

TEST_P(BuiltInTables, ComeOutInLabelOrderWithTheirIdsAndChannels) {
    EXPECT_EQ(LayoutDocumentFault(GetParam().document), "");
    EXPECT_EQ(Rows(LoadLayoutTable(GetParam().document)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, BuiltInTables, testing::ValuesIn(kTables),
                         [](const auto& p) { return std::string(p.param.name); });

// The eighth row by label order is 2.0, 3.1, 5.1, 5.1.2, 5.1.4, 7.1, 7.1.2, then 7.1.4, with
// twelve names.
TEST(BuiltInTables, AtmosDefaultIsSevenOneFourAtIndexSeven) {
    const auto table = LoadLayoutTable(atmosLayoutsJson);
    ASSERT_GT(table.size(), 7u);
    EXPECT_EQ(table[7].label, "7.1.4");
    EXPECT_EQ(table[7].id, 16);
    EXPECT_EQ(table[7].names.size(), 12u);
}

struct DocumentCase {
    const char* name;
    const char* document;
    std::vector<Row> expected;
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.name;
}

// Loading is lenient where the fault check is not. A missing id stays 0, non-array names leave
// none, and a non-object value gives an empty row. A root that is not an object, or a number
// beyond a double, gives no table at all. In byte order "10.1" precedes "7.1.6", and uppercase 'B'
// (0x42) precedes 'b' (0x62).
const DocumentCase kDocuments[] = {
    {"IdAsNumber", R"({"x": {"id": 16, "names": ["L"]}})", {{"x", 16, {"L"}}}},
    {"IdAsString", R"({"x": {"id": "16", "names": ["L"]}})", {{"x", 16, {"L"}}}},
    {"MissingIdKeepsZero", R"({"x": {"names": ["L", "R"]}})", {{"x", 0, {"L", "R"}}}},
    {"UnknownMembersIgnored", R"({"x": {"note": "hi", "id": 3, "extra": [1, 2], "names": ["C"]}})", {{"x", 3, {"C"}}}},
    {"NamesNotAnArray", R"({"x": {"id": 1, "names": "L"}})", {{"x", 1, {}}}},
    {"ValueNotAnObject", R"({"x": 5})", {{"x", 0, {}}}},
    {"ByteWiseOrderNotNumeric",
     R"({"9.1": {"id": 12}, "10.1": {"id": 1}, "7.1.6": {"id": 17}})",
     {{"10.1", 1, {}}, {"7.1.6", 17, {}}, {"9.1", 12, {}}}},
    {"UpperCaseSortsFirst", R"({"b": {"id": 2}, "B": {"id": 1}})", {{"B", 1, {}}, {"b", 2, {}}}},
    {"RootNotAnObject", R"([{"id": 1}])", {}},
    {"NumberBeyondDoubleIsNoTable", R"({"x": {"id": 6E99999999999999, "names": ["L"]}})", {}},
};

class Documents : public testing::TestWithParam<DocumentCase> {};

TEST_P(Documents, Parse) {
    EXPECT_EQ(Rows(LoadLayoutTable(GetParam().document)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Documents, testing::ValuesIn(kDocuments),
                         [](const auto& p) { return std::string(p.param.name); });

struct FaultCase {
    const char* document;
    const char* fault;
};

// Each document would leave the page an empty or unusable table to index.
const FaultCase kFaults[] = {
    {"", "not valid JSON: syntax error at line 1 near: "},
    {R"({"2.0": {"id": 0, "names": ["L", "R"]})", "not valid JSON: syntax error at line 1 near: "},
    {R"({"2.0": {"id": 0, "names": ["L", "R"]}} x)", "text after the table"},
    {R"([{"id": 0, "names": ["L"]}])", "not an object of layouts"},
    {"{}", "no layouts"},
    {R"({"": {"id": 0, "names": ["L"]}})", "a layout without a label"},
    {R"({"2.0": 5})", R"(layout "2.0" is not an object)"},
    {R"({"2.0": {"names": ["L", "R"]}})", R"(layout "2.0" has no whole "id")"},
    {R"({"2.0": {"id": 1.5, "names": ["L"]}})", R"(layout "2.0" has no whole "id")"},
    {R"({"2.0": {"id": -1, "names": ["L"]}})", R"(layout "2.0" has no whole "id")"},
    {R"({"2.0": {"id": "7a", "names": ["L"]}})", R"(layout "2.0" has no whole "id")"},
    {R"({"2.0": {"id": 0}})", R"(layout "2.0" has no "names")"},
    {R"({"2.0": {"id": 0, "names": []}})", R"(layout "2.0" has no "names")"},
    {R"({"2.0": {"id": 0, "names": "L"}})", R"(layout "2.0" has no "names")"},
    {R"({"2.0": {"id": 0, "names": ["L", 3]}})", R"(layout "2.0" has a channel name that is not text)"},
    {R"({"2.0": {"id": 0, "names": ["L", ""]}})", R"(layout "2.0" has a channel name that is not text)"},
    {R"({"2.0": {"id": 1e999, "names": ["L"]}})", "not valid JSON: a number out of range"},
};

// Each document yields the one fault listed for it. An id must be a whole number of zero or more,
// or a string of digits. Names must be a non-empty array of non-empty strings.
TEST(LayoutDocumentFault, NamesWhatIsWrong) {
    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(LayoutDocumentFault(c.document), c.fault);
    }
}

// Surrounding spaces and a trailing newline are no fault, and a digit string counts as an id.
TEST(LayoutDocumentFault, AcceptsIdsAsNumbersOrDigitStrings) {
    EXPECT_EQ(LayoutDocumentFault(R"( {"a": {"id": 16, "names": ["L"]}, "b": {"id": "3", "names": ["C"]}} )"
                                  "\n"),
              "");
}

TEST(SupportedInputLayouts, AreTheElevenChannelBasedDescriptions) {
    const std::vector<std::wstring> expected = {L"stereo", L"2.1",   L"3.1",   L"5.1(side)", L"7.1",  L"5.1.2",
                                                L"5.1.4",  L"7.1.2", L"7.1.4", L"7.2.3",     L"9.1.4"};
    // The eleven descriptions must come out in this exact order.
    EXPECT_EQ(std::vector<std::wstring>(supportedInputLayouts.begin(), supportedInputLayouts.end()), expected);
}

} // namespace
