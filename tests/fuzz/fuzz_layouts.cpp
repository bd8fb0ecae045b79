// The layout document loader, its start-up check and the offer the page makes from a table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inspection/input_rules.h"
#include "layouts/layout_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int channels = static_cast<int>(data[0] % 20) - 1;
    const std::string document(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string fault = LayoutDocumentFault(document);
    const LayoutTable table = LoadLayoutTable(document);
    if (fault.empty()) {
        // A document that passes the check gives the page a table it can index.
        if (table.empty())
            std::abort();
        for (const auto& entry : table)
            if (entry.names.empty() || entry.label.empty())
                std::abort();
    }
    if (const auto offer = OfferLayouts(table, channels)) {
        if (offer->count > table.size() || (offer->count > 0 && offer->selected >= offer->count))
            std::abort();
    }
    for (const auto& entry : table)
        LayoutItemText(entry);
    return 0;
}
