#pragma once

#include <array>
#include <string>
#include <vector>

// One output layout: the decoder selects it by `id` and writes its channels in the order of `names`.
struct LayoutEntry {
    std::string label;
    int id = 0;
    std::vector<std::string> names;
};

using LayoutTable = std::vector<LayoutEntry>;

extern const char* const atmosLayoutsJson;
extern const char* const ac3LayoutsJson;
extern const char* const truehdLayoutsJson;

// Channel-layout descriptions accepted for channel-based inputs, compared whole and case-sensitively.
extern const std::array<const wchar_t*, 11> supportedInputLayouts;

// Parses one layout document into entries sorted byte-wise by label; the table index is what the page and the
// command builder share, so this order is part of their contract.
LayoutTable LoadLayoutTable(const std::string& document);

// Empty when `document` is a usable layout table: valid JSON, a non-empty object of layouts, each an object with an
// integral "id" and a non-empty "names" array of texts. Otherwise what is wrong with it, in a few words.
std::string LayoutDocumentFault(const std::string& document);
