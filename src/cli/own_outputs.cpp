#include "cli/own_outputs.h"

#include <set>

#include "job/command_builder.h"
#include "job/output_names.h"

std::vector<bool> WrittenForOthers(const std::vector<std::wstring>& foldedNames) {
    std::set<std::wstring> stems;
    for (const std::wstring& name : foldedNames)
        stems.insert(RemoveExtension(name));
    std::vector<bool> written;
    written.reserve(foldedNames.size());
    for (const std::wstring& name : foldedNames) {
        bool found = false;
        // A name's own stem is followed by one extension, never by a written suffix, so no file is its own output.
        for (size_t dot = name.find(L'.', 1); dot != std::wstring::npos && !found; dot = name.find(L'.', dot + 1))
            found = stems.count(name.substr(0, dot)) && IsWrittenFileSuffix(std::wstring_view(name).substr(dot));
        written.push_back(found);
    }
    return written;
}

std::string LeftOutText(const std::string& pattern, size_t count) {
    return "ombrivox-cli: " + pattern + ": left out " + std::to_string(count) + (count == 1 ? " file" : " files") +
           " that Ombrivox wrote for the inputs it matches.\n";
}
