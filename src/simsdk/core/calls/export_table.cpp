#include "core/calls/export_table.h"

#include <cstring>

namespace orvane::sim {

const ExportInfo kExportTable[kExportCount] = {
#define QZSIM_EXPORT_ROW(name, request_type) {#name, request_type},
    QZSIM_EXPORT_LIST(QZSIM_EXPORT_ROW)
#undef QZSIM_EXPORT_ROW
};

std::optional<ExportId> find_export(const char *name) {
    if (name == nullptr)
        return std::nullopt;
    for (std::size_t i = 0; i < kExportCount; ++i) {
        if (std::strcmp(kExportTable[i].name, name) == 0)
            return static_cast<ExportId>(i);
    }
    return std::nullopt;
}

} // namespace orvane::sim
