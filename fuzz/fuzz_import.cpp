// Files given to the CSV import: any bytes are refused with an ImportError or give a preview
// whose counts agree with its rows and whose importable rows hold what the store accepts.
#include "Import/ImportError.h"
#include "Import/ImportPreview.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace purslet;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ImportSource source;
    try {
        source = ImportSource::read(std::move(bytes));
    } catch (const ImportError&) {
        return 0;
    }
    const ImportStoreSnapshot store;
    const ImportChoices choices;
    const ImportPreview preview = buildImportPreview(source, store, choices);
    std::size_t ticked = 0;
    std::size_t failed = 0;
    for (const StagedRow& row : preview.rows) {
        if (row.ticked) {
            ++ticked;
            // Only readable rows are ever imported, and only with a date.
            if (row.status != RowStatus::ready && row.status != RowStatus::duplicate)
                std::abort();
            if (!std::isfinite(row.date.seconds))
                std::abort();
        }
        if (row.status == RowStatus::failed) {
            ++failed;
            if (row.problem == RowProblem::none)
                std::abort(); // a failed row always says why
        }
        if (row.line == 0)
            std::abort(); // every row can be found in the file
    }
    if (ticked != preview.toImport || failed != preview.failed)
        std::abort();
    return 0;
}
