/*
 * Holds the built-in layout documents as JSON text, one per decoder family, and the input layouts
 * that are accepted. It reads a layout document in two ways. LayoutDocumentFault checks it
 * strictly and names the first problem. LoadLayoutTable reads it leniently and never fails,
 * filling gaps with id 0 or empty names, so its rows mean something only for a document that
 * passed the check. Both parse through ParseJson, which turns picojson's overflow exception into
 * an ordinary parse error.
 */
#include "layouts/layout_catalogue.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <picojson.h>

// Loaded in byte-wise label order, not as written: index 0 is "2.0", 1 "3.1", 2 "5.1", 3 "5.1.2",
// 4 "5.1.4", 5 "7.1", up to 12 "9.1.6". So "5.1.2" comes before "7.1" although it is written after
// "9.1".
const char* const atmosLayoutsJson = R"json({
    "2.0": {"id": 0, "names": ["L", "R"]},
    "3.1": {"id": 3, "names": ["L", "R", "C", "LFE"]},
    "5.1": {"id": 7, "names": ["L", "R", "C", "LFE", "Ls", "Rs"]},
    "7.1": {"id": 11, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"]},
    "9.1": {"id": 12, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw"]},
    "5.1.2": {"id": 13, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Ltm", "Rtm"]},
    "5.1.4": {"id": 14, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr"]},
    "7.1.2": {"id": 15, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltm", "Rtm"]},
    "7.1.4": {"id": 16, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"]},
    "7.1.6": {"id": 17, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr",
                                  "Rtr"]},
    "9.1.2": {"id": 18, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw", "Ltm", "Rtm"]},
    "9.1.4": {"id": 19, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltr",
                                  "Rtr"]},
    "9.1.6": {"id": 20, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm",
                                  "Rtm", "Ltr", "Rtr"]}
})json";

// These labels are already in byte-wise order, so the table index matches the written order, "2.0"
// at 0 to "7.1" at 11.
const char* const ac3LayoutsJson = R"json({
    "2.0": {"id": 0, "names": ["L", "R"]},
    "2.1": {"id": 1, "names": ["L", "R", "LFE"]},
    "3.0": {"id": 2, "names": ["L", "R", "C"]},
    "3.1": {"id": 3, "names": ["L", "R", "C", "LFE"]},
    "4.0": {"id": 4, "names": ["L", "R", "Ls", "Rs"]},
    "4.1": {"id": 5, "names": ["L", "R", "LFE", "Ls", "Rs"]},
    "5.0": {"id": 6, "names": ["L", "R", "C", "Ls", "Rs"]},
    "5.1": {"id": 7, "names": ["L", "R", "C", "LFE", "Ls", "Rs"]},
    "6.0": {"id": 8, "names": ["L", "R", "Ls", "Rs", "Lrs", "Rrs"]},
    "6.1": {"id": 9, "names": ["L", "R", "LFE", "Ls", "Rs", "Lrs", "Rrs"]},
    "7.0": {"id": 10, "names": ["L", "R", "C", "Ls", "Rs", "Lrs", "Rrs"]},
    "7.1": {"id": 11, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"]}
})json";

const char* const truehdLayoutsJson = R"json({
    "2.0": {"id": 0, "names": ["L", "R"]},
    "5.1": {"id": 7, "names": ["L", "R", "C", "LFE", "Ls", "Rs"]},
    "7.1": {"id": 11, "names": ["L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"]}
})json";

// The count in the type must match the initializers: more would not compile, and fewer would leave
// null pointers at the end.
const std::array<const wchar_t*, 11> supportedInputLayouts = {
    L"stereo", L"2.1", L"3.1", L"5.1(side)", L"7.1", L"5.1.2", L"5.1.4", L"7.1.2", L"7.1.4", L"7.2.3", L"9.1.4",
};

namespace {

// The built-in documents are checked whole at start-up (LayoutDocumentFault), so the loader reads a malformed "id"
// as 0 rather than failing the table.
int ParseId(const std::string& text) {
    int value = 0;
    // from_chars reads leading digits and an optional minus and leaves value untouched on failure:
    // "12" gives 12, "12.5" gives 12, "x" gives 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// picojson throws for a number beyond the range of a double ("1e999"); that is a parse error like any other.
std::string::const_iterator ParseJson(picojson::value& root, const std::string& document,
                                      std::string* error = nullptr) {
    std::string ignored;
    // A caller that passes no error still needs a place for picojson to write its message.
    std::string& message = error ? *error : ignored;
    try {
        // The returned iterator is where parsing stopped; LayoutDocumentFault looks for text after
        // it.
        return picojson::parse(root, document.begin(), document.end(), &message);
    } catch (const std::overflow_error&) {
        // No half-parsed value survives. Returning the end means the trailing-text check finds
        // nothing, and the message alone reports the fault.
        root = picojson::value();
        message = "a number out of range";
        return document.end();
    }
}

bool IsWholeId(const picojson::value& id) {
    if (id.is<double>()) {
        const double number = id.get<double>();
        // The range test comes first and && stops there, so the cast to int only sees values up to
        // a million; 7.0 passes, 7.5 and -1 fail.
        return number >= 0 && number <= 1000000 && number == static_cast<double>(static_cast<int>(number));
    }
    if (!id.is<std::string>())
        return false;
    const std::string& text = id.get<std::string>();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole string must be digits that fit an int: "7" passes, while "7a", " 7", "+7", "-7"
    // and a number too large for int fail.
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= 0;
}

std::string EntryFault(const picojson::value& entry) {
    // Checks run in this order and stop at the first fault; members other than "id" and "names"
    // are ignored.
    if (!entry.is<picojson::object>())
        return "is not an object";
    const auto& members = entry.get<picojson::object>();
    const auto id = members.find("id");
    if (id == members.end() || !IsWholeId(id->second))
        return "has no whole \"id\"";
    const auto names = members.find("names");
    if (names == members.end() || !names->second.is<picojson::array>() || names->second.get<picojson::array>().empty())
        return "has no \"names\"";
    for (const auto& name : names->second.get<picojson::array>()) {
        if (!name.is<std::string>() || name.get<std::string>().empty())
            return "has a channel name that is not text";
    }
    return {};
}

} // namespace

LayoutTable LoadLayoutTable(const std::string& document) {
    picojson::value root;
    ParseJson(root, document);
    LayoutTable table;
    if (!root.is<picojson::object>())
        return table;

    // picojson keeps members in a std::map, so they come out in byte-wise label order.
    for (const auto& [label, value] : root.get<picojson::object>()) {
        LayoutEntry entry;
        entry.label = label;
        // An entry that is not an object still yields a row with its label, id 0 and no names, so
        // every label keeps an index.
        if (value.is<picojson::object>()) {
            for (const auto& [member, content] : value.get<picojson::object>()) {
                if (member == "id") {
                    // Read through to_str, so both a number and a text id load.
                    entry.id = ParseId(content.to_str());
                } else if (member == "names" && content.is<picojson::array>()) {
                    for (const auto& name : content.get<picojson::array>())
                        entry.names.push_back(name.to_str());
                }
            }
        }
        table.push_back(std::move(entry));
    }
    return table;
}

std::string LayoutDocumentFault(const std::string& document) {
    picojson::value root;
    std::string error;
    const auto end = ParseJson(root, document, &error);
    if (!error.empty())
        return "not valid JSON: " + error;
    // Only JSON's own whitespace may follow the table.
    if (std::any_of(end, document.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }))
        return "text after the table";
    if (!root.is<picojson::object>())
        return "not an object of layouts";
    const auto& layouts = root.get<picojson::object>();
    if (layouts.empty())
        return "no layouts";
    // Labels are visited in byte-wise order, so when several layouts are faulty, the one with the
    // smallest label is named.
    for (const auto& [label, entry] : layouts) {
        if (label.empty())
            return "a layout without a label";
        const std::string fault = EntryFault(entry);
        if (!fault.empty())
            return "layout \"" + label + "\" " + fault;
    }
    return {};
}
