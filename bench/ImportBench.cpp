// CSV import of 1k to 1M rows of a bank-style file (';', decimal commas, quoted notes):
// reading, sniffing, parsing and duplicate marking against a store of the same size, beside a
// bare quote-aware loop that splits the same bytes into fields and allocates nothing.
#include "BenchSizes.h"
#include "BenchStores.h"

#include "Import/ImportPreview.h"
#include "Import/ImportSnapshot.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace purslet {
namespace {

// A bank statement of n rows: a preamble, a header, then date;payee;note;amount;category with
// most amounts negative, notes quoted (some holding the separator or a doubled quote).
std::string bankFile(std::size_t rows) {
    std::mt19937_64 random(7);
    static const char* payees[] = {"REWE Markt", "Deutsche Bahn", "Stadtwerke", "Apotheke am Markt",
                                   "Kino Lichtspiele", "Amazon", "Telekom", "Bäckerei Schmidt"};
    static const char* categories[] = {"Food", "Transport", "Home", "Health", "Entertainment", "Shopping", "Phone", "Other"};
    std::string out;
    out.reserve(rows * 80 + 200);
    out += "Kontoauszug;DE12 3456 7890\nZeitraum;01.01.2020 - 31.12.2024\n\n";
    out += "Buchungstag;Empfänger;Verwendungszweck;Betrag;Kategorie\n";
    char line[256];
    for (std::size_t i = 0; i < rows; ++i) {
        const int day = static_cast<int>(random() % 28) + 1;
        const int month = static_cast<int>(random() % 12) + 1;
        const int year = 2020 + static_cast<int>(random() % 5);
        const long cents = static_cast<long>(random() % 40000) + 50;
        const bool incoming = random() % 10 == 0;
        const std::size_t p = random() % 8;
        const int ref = static_cast<int>(random() % 100000);
        const char* note = random() % 5 == 0 ? "Karte; \"\"kontaktlos\"\"" : "Lastschrift";
        std::snprintf(line, sizeof line, "%02d.%02d.%d;%s;\"%s %d\";%s%ld,%02ld;%s\n", day, month, year, payees[p],
                      note, ref, incoming ? "" : "-", cents / 100, cents % 100, categories[p]);
        out += line;
    }
    return out;
}

struct ImportInputs {
    std::shared_ptr<const std::string> bytes;
    ImportStoreSnapshot store;
};

const ImportInputs& inputs(std::size_t rows) {
    static std::map<std::size_t, std::unique_ptr<ImportInputs>> made;
    auto& slot = made[rows];
    if (!slot) {
        slot = std::make_unique<ImportInputs>();
        slot->bytes = std::make_shared<const std::string>(bankFile(rows));
        bench::EnglishScope english;
        auto container = ModelContainer::openInMemory();
        bench::populate(container->mainContext(), rows, 8, 1);
        slot->store = takeImportSnapshot(container->mainContext());
    }
    return *slot;
}

void CsvImportParse(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const ImportInputs& in = inputs(rows);
    ImportChoices choices;
    for (auto _ : state) {
        const ImportSource source = ImportSource::read(in.bytes);
        const ImportPreview preview = buildImportPreview(source, in.store, choices);
        benchmark::DoNotOptimize(preview.toImport);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

// The bare loop: quote-aware splitting into fields, counting them; no allocation.
void Baseline_CsvSplit(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string& text = *inputs(rows).bytes;
    for (auto _ : state) {
        std::size_t fields = 0, records = 0, bytesInFields = 0;
        bool quoted = false;
        std::size_t fieldStart = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (c == ';' || c == '\n')) {
                ++fields;
                bytesInFields += i - fieldStart;
                fieldStart = i + 1;
                if (c == '\n')
                    ++records;
            }
        }
        benchmark::DoNotOptimize(fields);
        benchmark::DoNotOptimize(records);
        benchmark::DoNotOptimize(bytesInFields);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

BENCHMARK(CsvImportParse)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_CsvSplit)->Apply(bench::atStoreSizes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace purslet
