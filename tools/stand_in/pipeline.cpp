/*
 * Reads a text pipeline description the way the launcher does and checks it against a fixed table
 * of element factories and typed properties, then works out what decoding that pipeline asks for.
 * Tokenize splits the text into words, "!" links, caps filters and "key=value" properties, and
 * Parser turns those words into a Pipeline of elements and links. Parser keeps its state between
 * words: the last element, a pending "!" and any waiting caps. Links whose source is a "name.pad"
 * reference are only resolved once every word has been read. PlanDecode takes a parsed Pipeline
 * and walks it from the first filesrc to build a DecodePlan.
 */
#include "pipeline.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "layouts/layout_catalogue.h"

namespace stand_in {

namespace {

// The kind of value a property accepts, which decides whether SetProperty checks it with
// ParseBoolean, ParseInteger or DeserializeText.
enum class Kind { Boolean, Integer, Text };

// An element type the parser accepts, with the properties that may be set on it; "name" is not
// listed because SetProperty handles it for every factory.
struct Factory {
    const char* name;
    std::vector<std::pair<const char*, Kind>> properties;
};

// Exactly what the command builder emits; every element also has "name".
const std::vector<Factory>& Factories() {
    // Built once on first use, so the pointers FindFactory hands out stay valid for the rest of
    // the program.
    static const std::vector<Factory> factories = {
        {"filesrc", {{"location", Kind::Text}}},
        {"dlbtruehdparse", {{"align-major-sync", Kind::Boolean}}},
        {"dlbac3parse", {{"enable-metadata", Kind::Boolean}}},
        {"dlbaudiodecbin",
         {{"truehddec-presentation", Kind::Integer},
          {"truehddec-drc-mode", Kind::Integer},
          {"ac3dec-drc-suppress", Kind::Boolean},
          {"out-ch-config", Kind::Integer}}},
        {"audioconvert", {}},
        {"audioresample", {}},
        {"deinterleave", {}},
        {"queue", {}},
        {"wavenc", {}},
        {"filesink", {{"location", Kind::Text}}},
    };
    return factories;
}

// Linear search by exact name; nullptr means an unknown factory, which AddElement reports as "no
// element".
const Factory* FindFactory(const std::string& name) {
    for (const auto& factory : Factories())
        if (name == factory.name)
            return &factory;
    return nullptr;
}

// Only the listed spellings are accepted, so "True" or "on" fail; `value` is left untouched on
// failure.
bool ParseBoolean(const std::string& text, bool& value) {
    if (text == "true" || text == "1" || text == "yes" || text == "TRUE") {
        value = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "no" || text == "FALSE") {
        value = false;
        return true;
    }
    return false;
}

// Base 10 only; "12x" is refused because strtol stops before the end, and so is -2147483648, which
// lies outside the accepted bounds. Leading blanks or a "+" sign are accepted by strtol.
bool ParseInteger(const std::string& text, int& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < -2147483647L || parsed > 2147483647L)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// The first character must be a letter and the rest letters, digits, "_" or "-"; "src_0" passes,
// while "0a" and "a.b" fail.
bool IsIdentifier(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The length of a property value starting at `at`, as the launcher's lexer takes it: the longest of a run of non-blank
// characters in which a backslash also carries the blank after it (not a line feed), a "double-quoted" or a
// 'single-quoted' string in which a backslash keeps the quote after it inside.
size_t ValueLength(const std::string& text, size_t at) {
    size_t run = at;
    while (run < text.size() && (!IsBlank(text[run]) || (run > at && text[run - 1] == '\\' && text[run] != '\n')))
        ++run;
    size_t longest = run - at;
    // For a value that opens with a quote, scans to the first closing quote not preceded by a
    // backslash; for `"a b" c` the run gives 2 but the quoted span gives 5, and 5 is returned.
    // With no closing quote the run length stands.
    for (const char quote : {'"', '\''}) {
        if (at >= text.size() || text[at] != quote)
            continue;
        for (size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] != quote)
                continue;
            longest = std::max(longest, i + 1 - at);
            if (text[i - 1] != '\\' || i - 1 == at)
                break;
        }
    }
    return longest;
}

// The first blank-free position at or after `at`.
size_t SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// A word runs to the next blank or "!" that is neither escaped nor quoted; a property value ("key = value", blanks
// allowed around "=") runs as far as the launcher's lexer takes it, and a quote ends a name as it does there. Only
// the last word can be unterminated, as an open quote takes the rest of the text.
std::vector<std::string> Tokenize(const std::string& text, bool& unterminated) {
    std::vector<std::string> tokens;
    size_t at = 0;
    unterminated = false;
    while (at < text.size()) {
        const char c = text[at];
        // Blanks between words are dropped.
        if (IsBlank(c)) {
            ++at;
            continue;
        }
        // "!" is always a word of its own, so "a!b" yields "a", "!", "b".
        if (c == '!') {
            tokens.emplace_back("!");
            ++at;
            continue;
        }
        std::string word;
        bool quoted = false;
        while (at < text.size()) {
            const char d = text[at];
            // "=" can start a property only while the word so far is an unquoted identifier.
            const bool name = !quoted && IsIdentifier(word);
            // Skips the blanks between a key and its "=", so "location = x" becomes the single
            // word "location=x".
            if (name && IsBlank(d) && SkipBlanks(text, at) < text.size() && text[SkipBlanks(text, at)] == '=') {
                at = SkipBlanks(text, at);
                continue;
            }
            if (name && d == '=') {
                // The value may hold blanks or "!" when quoted or escaped, and the word ends right
                // after it, so `location="a b"!x` yields `location="a b"`, "!", "x".
                const size_t start = SkipBlanks(text, at + 1);
                const size_t length = ValueLength(text, start);
                word += '=' + text.substr(start, length);
                at = start + length;
                break;
            }
            // A quote straight after an identifier also ends the word, so `abc"x"` becomes "abc"
            // and `"x"`.
            if (!quoted && (IsBlank(d) || d == '!' || (d == '"' && name)))
                break;
            // A backslash is copied with the character after it, so an escaped blank, "!" or quote
            // neither ends the word nor toggles quoting; a backslash at the very end is copied as
            // a plain character.
            if (d == '\\' && at + 1 < text.size()) {
                word += text.substr(at, 2);
                at += 2;
                continue;
            }
            // Only double quotes toggle here; single quotes count only inside property values.
            if (d == '"')
                quoted = !quoted;
            word += d;
            ++at;
        }
        // Overwritten for each word, so only the last word's open quote is reported.
        unterminated = quoted;
        tokens.push_back(word);
    }
    return tokens;
}

// The launcher's reading of a text given to a string property: "NULL" is no text, a value that is all in double
// quotes is unwrapped (a backslash takes the next character, or three octal digits). False when unwrapping fails.
bool DeserializeText(const std::string& value, std::optional<std::string>& text) {
    text.reset();
    if (value == "NULL")
        return true;
    // A lone `"` passes this check but then fails below, because nothing follows the opening
    // quote.
    if (value.empty() || value.front() != '"' || value.back() != '"') {
        text = value;
        return true;
    }
    std::string unwrapped;
    size_t read = 1;
    // After a backslash, an octal escape needs a first digit from 0 to 3 and two more from 0 to 7;
    // `\101` gives the byte (1<<6)+(0<<3)+1 = 65, while a digit from 4 to 9 is taken literally.
    const auto isOctal = [&](size_t i, char last) { return i < value.size() && value[i] >= '0' && value[i] <= last; };
    while (read < value.size() && value[read] != '"') {
        if (value[read] != '\\') {
            unwrapped += value[read++];
            continue;
        }
        ++read;
        if (isOctal(read, '3')) {
            if (!isOctal(read + 1, '7') || !isOctal(read + 2, '7'))
                return false;
            unwrapped += static_cast<char>(((value[read] - '0') << 6) + ((value[read + 1] - '0') << 3) +
                                           (value[read + 2] - '0'));
            read += 3;
            continue;
        }
        // A backslash with nothing after it fails.
        if (read == value.size())
            return false;
        unwrapped += value[read++];
    }
    // The closing quote must be the last character: `"a"b"` stops at index 2 while the last index
    // is 4, so it fails.
    if (read != value.size() - 1)
        return false;
    text = unwrapped;
    return true;
}

// A caps word has a "/" before any "=" and an identifier in front of it;
// "audio/x-raw,format=S16LE" counts, while "location=/tmp/x" is a property because its "=" comes
// first.
bool IsCaps(const std::string& token) {
    const size_t slash = token.find('/');
    const size_t equals = token.find('=');
    return slash != std::string::npos && (equals == std::string::npos || slash < equals) && slash > 0 &&
           IsIdentifier(token.substr(0, slash));
}

// Builds the pipeline as the launcher's grammar does: "!" links, a caps word between links filters that link,
// "name.pad" refers to an element that may be declared later.
class Parser {
public:
    // Feeds every word through Take in order, which updates the parser's state, then resolves the
    // pending links by each element's final name, so a later "name=" property is what a "name.pad"
    // reference finds. When names repeat, the first element with that name wins.
    ParseResult Parse(const std::string& description) {
        ParseResult result;
        bool unterminated = false;
        const auto tokens = Tokenize(description, unterminated);
        // An empty or all-blank description.
        if (tokens.empty())
            return Fail("syntax error");
        // The launcher reports the first fault in reading order, so an element refused before an open quote wins.
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (unterminated && i + 1 == tokens.size())
                return Fail("syntax error");
            std::string error = Take(tokens[i]);
            if (!error.empty())
                return Fail(error);
        }
        // The text ended after a "!" or after "! caps" with no element to link to.
        if (linkPending || !caps.empty())
            return Fail("syntax error");
        for (auto& pending : pendingLinks) {
            const auto named = std::find_if(pipeline.elements.begin(), pipeline.elements.end(),
                                            [&](const Element& e) { return e.name == pending.fromName; });
            if (named == pipeline.elements.end())
                return Fail("no element \"" + pending.fromName + "\"");
            pending.link.from = static_cast<size_t>(named - pipeline.elements.begin());
            pipeline.links.push_back(pending.link);
        }
        result.pipeline = std::move(pipeline);
        return result;
    }

private:
    // A link whose source was given as "name.pad"; `link.from` is filled in only after all words
    // are read.
    struct PendingLink {
        std::string fromName;
        Link link;
    };

    // Only the error is set; the pipeline stays default.
    static ParseResult Fail(const std::string& error) {
        ParseResult result;
        result.error = error;
        return result;
    }

    // Tries, in this order, a link, a property, a caps filter, a "name.pad" reference and finally
    // a factory name. Testing for a property before caps lets "format=S16LE" set a property, while
    // a word with "/" before its "=" counts as caps.
    std::string Take(const std::string& token) {
        // A caps filter stands only between two links.
        if (afterCaps && token != "!")
            return "syntax error";
        if (token == "!") {
            // "!" needs an element or a reference before it and no link still waiting for its
            // target. The "!" right after caps is the second link of "a ! caps ! b" and turns
            // linkPending back on.
            if (!afterCaps && (linkPending || (!hasPrevious && previousName.empty())))
                return "syntax error";
            afterCaps = false;
            linkPending = true;
            return {};
        }
        const size_t equals = token.find('=');
        if (!IsCaps(token) && equals != std::string::npos && IsIdentifier(token.substr(0, equals)))
            return SetProperty(token.substr(0, equals), token.substr(equals + 1));
        if (IsCaps(token)) {
            if (!linkPending || !caps.empty())
                return "syntax error";
            // Stored unescaped; a second caps on the same link is refused above.
            caps = UnescapeValue(token);
            linkPending = false;
            afterCaps = true;
            return {};
        }
        const size_t dot = token.find('.');
        if (dot != std::string::npos) {
            // A reference cannot be a link's target, so "a ! b.src" is refused.
            if (linkPending)
                return "syntax error";
            const std::string name = token.substr(0, dot);
            if (!IsIdentifier(name))
                return "syntax error";
            // From here the next link's source is found by name when parsing ends, even if that
            // element was declared earlier; no properties may follow a reference.
            hasPrevious = false;
            previousName = name;
            previousPad = token.substr(dot + 1);
            propertiesAllowed = false;
            return {};
        }
        if (!IsIdentifier(token))
            return "syntax error";
        return AddElement(token);
    }

    // The default name is the factory name plus a count per factory, so two "queue" words give
    // "queue0" and "queue1". A waiting link gets this element as its target and is stored at once
    // when its source is a known element, or kept pending when the source is a reference.
    std::string AddElement(const std::string& factoryName) {
        if (!FindFactory(factoryName))
            return "no element \"" + factoryName + "\"";
        Element element;
        element.factory = factoryName;
        element.name = factoryName + std::to_string(counters[factoryName]++);
        pipeline.elements.push_back(element);
        const size_t index = pipeline.elements.size() - 1;
        if (linkPending || !caps.empty()) {
            Link link;
            link.to = index;
            link.sourcePad = previousPad;
            link.caps = caps;
            if (hasPrevious) {
                link.from = previous;
                pipeline.links.push_back(link);
            } else {
                pendingLinks.push_back({previousName, link});
            }
        }
        // The new element becomes the source of the next link and the target of the properties
        // that follow.
        linkPending = false;
        caps.clear();
        hasPrevious = true;
        previous = index;
        previousName.clear();
        previousPad.clear();
        propertiesAllowed = true;
        return {};
    }

    // Applies only to the element just added and only before the next "!". The value loses its
    // outer quotes and is unescaped before checking, so a quoted "NULL" also unsets a text
    // property.
    std::string SetProperty(const std::string& key, std::string value) {
        if (!propertiesAllowed || linkPending || !hasPrevious)
            return "syntax error";
        Element& element = pipeline.elements[previous];
        if (!value.empty() && value.front() == '"' && value.back() == '"')
            value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
        value = UnescapeValue(value);
        // Renaming changes the name that pending links search for.
        if (key == "name") {
            element.name = value;
            return {};
        }
        // Never null, because AddElement adds an element only after its factory was found.
        const Factory* factory = FindFactory(element.factory);
        const auto property = std::find_if(factory->properties.begin(), factory->properties.end(),
                                           [&](const auto& p) { return key == p.first; });
        if (property == factory->properties.end())
            return "no property \"" + key + "\" in element \"" + element.factory + "\"";
        bool flag = false;
        int number = 0;
        std::optional<std::string> text;
        if ((property->second == Kind::Boolean && !ParseBoolean(value, flag)) ||
            (property->second == Kind::Integer && !ParseInteger(value, number)) ||
            (property->second == Kind::Text && !DeserializeText(value, text)))
            return "could not set property \"" + key + "\" in element \"" + element.factory + "\" to \"" + value + "\"";
        // "NULL" unsets the property.
        if (property->second == Kind::Text && !text) {
            element.properties.erase(std::remove_if(element.properties.begin(), element.properties.end(),
                                                    [&](const auto& p) { return p.first == key; }),
                                     element.properties.end());
            return {};
        }
        // Appended, not replaced; Element::Property reads from the back, so the last setting wins.
        // Boolean and integer values keep their original spelling, such as "yes", and are parsed
        // again when needed.
        element.properties.emplace_back(key, property->second == Kind::Text ? *text : value);
        return {};
    }

    Pipeline pipeline;
    // Links with a referenced source, resolved in Parse once all words are read.
    std::vector<PendingLink> pendingLinks;
    // Per-factory counts for default names; missing keys start at 0.
    std::map<std::string, int> counters;
    bool hasPrevious = false;
    // Index of the last element added, valid only while hasPrevious is true; a "name.pad"
    // reference clears hasPrevious.
    size_t previous = 0;
    // Set from a "name.pad" reference; previousPad becomes the next link's source pad and is empty
    // after a plain element.
    std::string previousName;
    std::string previousPad;
    // Caps waiting for the element that ends the link.
    std::string caps;
    bool linkPending = false;
    // Caps were just read, so only "!" may come next.
    bool afterCaps = false;
    bool propertiesAllowed = false;
};

// Maps each channel configuration id to its channel names, built once from three layout tables;
// emplace keeps the first entry for a repeated id.
const std::map<int, std::vector<std::string>>& ConfigurationNames() {
    static const std::map<int, std::vector<std::string>> names = [] {
        std::map<int, std::vector<std::string>> byId;
        for (const char* document : {atmosLayoutsJson, ac3LayoutsJson, truehdLayoutsJson})
            for (const auto& entry : LoadLayoutTable(document))
                byId.emplace(entry.id, entry.names);
        return byId;
    }();
    return names;
}

// Indices of the links leaving `element`, in the order the links were stored.
std::vector<size_t> Outgoing(const Pipeline& pipeline, size_t element) {
    std::vector<size_t> links;
    for (size_t i = 0; i < pipeline.links.size(); ++i)
        if (pipeline.links[i].from == element)
            links.push_back(i);
    return links;
}

PlanResult PlanFail(const std::string& error) {
    PlanResult result;
    result.error = error;
    return result;
}

std::string CouldNotLink(const Pipeline& pipeline, const Link& link) {
    return "could not link " + pipeline.elements[link.from].name + " to " + pipeline.elements[link.to].name;
}

// Empty caps leave everything as it is. Otherwise only these three exact strings are known, so a
// blank after the comma makes them unknown; rf64 does not change the format.
bool ApplyCaps(const std::string& caps, SampleFormat& format, bool& rf64) {
    if (caps.empty())
        return true;
    if (caps == "audio/x-raw,format=S16LE")
        format = SampleFormat::S16;
    else if (caps == "audio/x-raw,format=S24LE")
        format = SampleFormat::S24;
    else if (caps == "audio/x-rf64")
        rf64 = true;
    else
        return false;
    return true;
}

} // namespace

// Searches from the back, so the most recent setting of a key is returned.
const std::string* Element::Property(const std::string& key) const {
    for (auto it = properties.rbegin(); it != properties.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Words that are empty, that do not start with "-", or that come after "--" form the
        // pipeline text.
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            line.pipeline.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--force-position") {
            line.forcePosition = true;
        } else if (argument == "--gst-plugin-path") {
            // Skips this option's value; the "=" form below is ignored as well, and any other dash
            // word, even a lone "-", stops with an error.
            ++i;
        } else if (argument.rfind("--gst-plugin-path=", 0) != 0) {
            line.error = "Error initializing: Unknown option " + argument + "\n";
            return line;
        }
    }
    return line;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const auto& argument : arguments) {
        if (!joined.empty())
            joined += ' ';
        bool quoted = false;
        for (size_t i = 0; i < argument.size(); ++i) {
            const char c = argument[i];
            if (c == '"' && (!quoted || i == 0 || argument[i - 1] != '\\'))
                quoted = !quoted;
            if (c == ' ' && !quoted)
                joined += '\\';
            joined += c;
        }
    }
    return joined;
}

std::string UnescapeValue(std::string value) {
    std::string result;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && !quoted) {
            if (++i == value.size())
                break;
        } else if (value[i] == '"' && (!quoted || value[i - 1] != '\\')) {
            quoted = !quoted;
        }
        result += value[i];
    }
    return result;
}

ParseResult ParsePipeline(const std::string& description) {
    // A fresh Parser each time, so no state carries from one description to the next.
    return Parser().Parse(description);
}

// Starts at the first filesrc and follows exactly one link out of each element, picking up the
// parser and decoder settings, until it reaches deinterleave or wavenc. There the output branches
// are checked and gathered: one output for wavenc, or one per source pad of deinterleave.
PlanResult PlanDecode(const Pipeline& pipeline) {
    const auto& elements = pipeline.elements;
    const auto source =
        std::find_if(elements.begin(), elements.end(), [](const Element& e) { return e.factory == "filesrc"; });
    if (source == elements.end())
        return PlanFail("no source element");
    PlanResult result;
    DecodePlan& plan = result.plan;
    // A missing location leaves inputLocation at its default.
    if (const auto* location = source->Property("location"))
        plan.inputLocation = *location;

    // The main chain: one link out of each element until the stream is split or written.
    size_t at = static_cast<size_t>(source - elements.begin());
    bool decoder = false;
    for (;;) {
        const Element& element = elements[at];
        if (element.factory == "dlbtruehdparse" || element.factory == "dlbac3parse") {
            plan.parserFactory = element.factory;
            plan.parserName = element.name;
        }
        if (element.factory == "dlbaudiodecbin") {
            decoder = true;
            // The id is 0 when the property is missing or does not parse, because ParseInteger
            // leaves `id` untouched; an id with no layout entry fails and is named in the error.
            int id = 0;
            if (const auto* config = element.Property("out-ch-config"))
                ParseInteger(*config, id);
            const auto names = ConfigurationNames().find(id);
            if (names == ConfigurationNames().end())
                return PlanFail("could not set property \"out-ch-config\" in element \"" + element.factory +
                                "\" to \"" + std::to_string(id) + "\"");
            plan.channelConfig = id;
            plan.channelNames = names->second;
            bool suppress = false;
            if (const auto* value = element.Property("ac3dec-drc-suppress"))
                ParseBoolean(*value, suppress);
            plan.suppressDrc = suppress;
        }
        // The links of these elements are checked by the branch handling below.
        if (element.factory == "deinterleave" || element.factory == "wavenc")
            break;
        const auto out = Outgoing(pipeline, at);
        // No link, or more than one, ends the walk with an error.
        if (out.size() != 1)
            return PlanFail("element " + element.name + " leads to no writer");
        const Link& link = pipeline.links[out[0]];
        bool rf64 = false;
        // Caps on the main chain may set the sample format, and a later caps overrides an earlier
        // one (S16LE then S24LE gives S24); rf64 is refused here.
        if (!ApplyCaps(link.caps, plan.format, rf64) || rf64)
            return PlanFail(CouldNotLink(pipeline, link));
        at = link.to;
    }
    // The chain must pass through a dlbaudiodecbin before it stops.
    if (!decoder)
        return PlanFail("could not link " + elements[at].name + ": no decoder before it");

    // Follows "[queue !] wavenc [! caps] ! filesink" and returns the sink, or an error.
    const auto writer = [&](size_t from, bool& rf64, std::string& error) -> const Element* {
        size_t node = from;
        if (elements[node].factory == "queue") {
            const auto out = Outgoing(pipeline, node);
            if (out.size() != 1 || !pipeline.links[out[0]].caps.empty()) {
                error = "queue leads to no writer";
                return nullptr;
            }
            node = pipeline.links[out[0]].to;
        }
        const auto out = Outgoing(pipeline, node);
        if (elements[node].factory != "wavenc" || out.size() != 1) {
            error = "branch of " + elements[from].name + " leads to no wavenc";
            return nullptr;
        }
        const Link& link = pipeline.links[out[0]];
        // A copy, so caps here can only match the chain's format, never change it.
        SampleFormat ignored = plan.format;
        if (!ApplyCaps(link.caps, ignored, rf64) || ignored != plan.format || elements[link.to].factory != "filesink" ||
            !Outgoing(pipeline, link.to).empty()) {
            error = CouldNotLink(pipeline, link);
            return nullptr;
        }
        return &elements[link.to];
    };

    std::string error;
    // A wavenc on the main chain yields one output on channel 0, and here rf64 is allowed.
    if (elements[at].factory == "wavenc") {
        const Element* sink = writer(at, plan.rf64, error);
        if (!sink)
            return PlanFail(error);
        const auto* location = sink->Property("location");
        plan.outputs.push_back({location ? *location : std::string(), sink->name, 0});
        return result;
    }
    for (size_t index : Outgoing(pipeline, at)) {
        const Link& link = pipeline.links[index];
        const std::string prefix = "src_";
        int channel = -1;
        // Each branch must leave from a pad "src_N", with N below the number of channel names, and
        // carry no caps; "src_2" gives channel 2. rf64 is refused on branches.
        if (link.sourcePad.compare(0, prefix.size(), prefix) != 0 ||
            !ParseInteger(link.sourcePad.substr(prefix.size()), channel) || channel < 0 ||
            static_cast<size_t>(channel) >= plan.channelNames.size() || !link.caps.empty())
            return PlanFail(CouldNotLink(pipeline, link));
        bool rf64 = false;
        const Element* sink = writer(link.to, rf64, error);
        if (!sink || rf64)
            return PlanFail(sink ? CouldNotLink(pipeline, link) : error);
        const auto* location = sink->Property("location");
        plan.outputs.push_back({location ? *location : std::string(), sink->name, static_cast<size_t>(channel)});
    }
    return result;
}

} // namespace stand_in
