#include "Import/ImportPreview.h"

#include "Import/ImportDuplicates.h"
#include "Import/ImportError.h"
#include "Support/AmountParser.h"
#include "Support/ColorHex.h"
#include "Support/TextTrimming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace purslet {

namespace {

// The largest amount the add form accepts, in cents.
constexpr std::int64_t kMaximumCents = maximumAmountCents;
// Rows sampled to find the date and amount columns of a file whose header does not name them.
constexpr std::size_t kProbeRows = 200;
constexpr std::string_view kNoteJoin = " \xE2\x80\x94 "; // " — "
constexpr std::uint32_t kNoSource = UINT32_MAX; // a row without a source category

// A million rows are a million of these at once.
static_assert(sizeof(StagedRow) <= 48);

std::string_view cellAt(const CsvFields& fields, const std::optional<int>& column) {
    if (!column || *column < 0 || static_cast<std::size_t>(*column) >= fields.size())
        return {};
    return fields[static_cast<std::size_t>(*column)];
}

// Neither end of the text is white space or a byte of a longer UTF-8 sequence.
bool plainEnds(std::string_view s) {
    const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
    return !s.empty() && plain(s.front()) && plain(s.back());
}

bool blank(std::string_view s) {
    if (plainEnds(s))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; }) ||
           trimmedWhitespaceAndNewlines(s).empty();
}

// The cells of one column over the data rows that have the header's field count.
std::vector<std::string_view> columnCells(const SniffedCsv& csv, int column, std::size_t limit) {
    std::vector<std::string_view> cells;
    const CsvTable& table = *csv.table;
    for (std::size_t r = csv.dataBegin; r < csv.dataEnd && cells.size() < limit; ++r) {
        const auto fields = table.fields(r);
        if (fields.size() == csv.fieldCount && static_cast<std::size_t>(column) < fields.size())
            cells.push_back(fields[static_cast<std::size_t>(column)]);
    }
    return cells;
}

// Fills in a date and an amount column from the cells when the header named none.
void probeColumns(const ImportSource& source, ColumnMapping& mapping) {
    const int columns = static_cast<int>(source.csv.fieldCount);
    std::vector<int> dateColumns;
    if (!mapping.date) {
        for (int c = 0; c < columns; ++c) {
            const auto cells = columnCells(source.csv, c, kProbeRows);
            const auto reading = readDateColumn(cells);
            if (reading.nonEmpty > 0 && reading.cellsRead * 2 > reading.nonEmpty) {
                mapping.date = c;
                break;
            }
        }
    }
    const bool needAmount = (mapping.amountKind == ColumnMapping::AmountKind::single && !mapping.amount);
    if (needAmount) {
        for (int c = 0; c < columns; ++c) {
            if (mapping.date && *mapping.date == c)
                continue;
            const auto cells = columnCells(source.csv, c, kProbeRows);
            DecimalEvidence evidence;
            for (const auto cell : cells)
                evidence.add(cell);
            const DecimalMark mark = evidence.decided().value_or(DecimalMark::point);
            std::size_t ok = 0, nonEmpty = 0;
            for (const auto cell : cells) {
                const auto read = parseAmountCell(cell, mark);
                if (read.status == AmountCell::Status::empty)
                    continue;
                ++nonEmpty;
                if (read.status == AmountCell::Status::ok || read.status == AmountCell::Status::tooManyDigits)
                    ++ok;
            }
            if (nonEmpty > 0 && ok * 2 > nonEmpty) {
                mapping.amount = c;
                break;
            }
        }
    }
}

// The source category of each distinct category cell. Every row asks once, and a file holds a
// few dozen distinct cells: open addressing over a hash of eight bytes at a time answers that
// faster than a general map.
class CategoryCells {
  public:
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    [[nodiscard]] std::uint32_t find(std::string_view cell, std::uint64_t hash) const {
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == kAbsent)
                return kAbsent;
            if (slot.hash == hash && slot.cell == cell)
                return slot.value;
        }
    }
    void insert(std::string_view cell, std::uint64_t hash, std::uint32_t value) {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        place({cell, hash, value});
        ++m_size;
    }
    [[nodiscard]] static std::uint64_t hashOf(std::string_view s) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, s.data() + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        std::uint64_t tail = 0;
        if (i < s.size())
            std::memcpy(&tail, s.data() + i, s.size() - i);
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }

  private:
    struct Slot {
        std::string_view cell;
        std::uint64_t hash = 0;
        std::uint32_t value = kAbsent;
    };
    void place(const Slot& slot) {
        std::size_t i = slot.hash & m_mask;
        while (m_slots[i].value != kAbsent)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }
    void grow() {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.value != kAbsent)
                place(slot);
    }
    std::vector<Slot> m_slots = std::vector<Slot>(64);
    std::size_t m_mask = 63;
    std::size_t m_size = 0;
};

struct SourceCategory {
    std::string name; // as listed (trimmed; the subcategory for HomeBank)
    CategoryTarget target;
    std::size_t rows = 0;
};

std::string sourceCategoryName(std::string_view cell, bool subcategoryAfterColon) {
    std::string name = trimmedWhitespaceAndNewlines(cell);
    if (subcategoryAfterColon) {
        if (const auto colon = name.rfind(':'); colon != std::string::npos)
            name = trimmedWhitespaceAndNewlines(std::string_view(name).substr(colon + 1));
    }
    return name;
}

// Whether the row was read to its note: rows that failed before that keep none.
bool readToNote(const StagedRow& row) {
    return row.status != RowStatus::failed || row.problem == RowProblem::amountOutOfRange;
}

// The note of a row: this app's export keeps its note cell as written; other files join their
// note columns' cells, trimmed, skipping empty ones.
std::string noteOf(const CsvFields& fields, const ColumnMapping& m, bool own) {
    if (own)
        return std::string(cellAt(fields, m.note.empty() ? std::optional<int>() : m.note.front()));
    std::string note;
    for (const int c : m.note) {
        const std::string_view cell = cellAt(fields, c);
        std::string trimmed;
        std::string_view part = cell;
        // Most cells start and end in a printable ASCII letter: nothing to trim.
        if (!plainEnds(cell)) {
            trimmed = trimmedWhitespaceAndNewlines(cell);
            part = trimmed;
        }
        if (part.empty())
            continue;
        if (!note.empty())
            note.append(kNoteJoin);
        note.append(part);
    }
    return note;
}

} // namespace

ImportSource ImportSource::read(std::shared_ptr<const std::string> bytes,
                                const std::optional<std::string>& encoding) {
    ImportSource source;
    source.bytes = bytes;
    source.encodingDetected = !encoding;
    if ((!encoding || *encoding == "UTF-8") && decodesToItself(*bytes)) {
        source.encoding = "UTF-8";
        source.csv = sniffCsv(bytes);
    } else {
        DecodedText decoded = encoding ? decodeImportBytes(*bytes, *encoding) : decodeImportBytes(*bytes);
        source.encoding = decoded.encoding;
        source.csv = sniffCsv(std::make_shared<const std::string>(std::move(decoded.text)));
    }
    const CsvTable& table = *source.csv.table;
    if (source.csv.header) {
        for (const auto f : table.fields(*source.csv.header))
            source.header.emplace_back(trimmedWhitespaceAndNewlines(f));
    } else {
        for (std::uint32_t i = 0; i < source.csv.fieldCount; ++i)
            source.header.push_back("Column " + std::to_string(i + 1));
    }
    if (source.csv.ownExport) {
        source.guess.layout = ImportLayout::purslet;
        source.guess.mapping.date = 0;
        source.guess.mapping.amount = 1;
        source.guess.mapping.currency = 2;
        source.guess.mapping.category = 3;
        source.guess.mapping.note = {4};
    } else if (source.csv.header) {
        std::vector<std::string_view> names(source.header.begin(), source.header.end());
        source.guess = guessLayout(names);
    }
    probeColumns(source, source.guess.mapping);
    // A file in which no column reads as dates or amounts cannot be imported at all.
    if (!source.guess.mapping.date)
        throw ImportError(ImportError::Kind::noDateColumn);
    const auto& m = source.guess.mapping;
    if ((m.amountKind == ColumnMapping::AmountKind::debitCredit && !(m.debit && m.credit)) ||
        (m.amountKind != ColumnMapping::AmountKind::debitCredit && !m.amount))
        throw ImportError(ImportError::Kind::noAmountColumn);
    return source;
}

std::string ImportSource::headerKey() const {
    std::vector<std::string_view> names(header.begin(), header.end());
    return purslet::headerKey(names);
}

std::string ImportPreview::note(const StagedRow& row) const {
    if (!table || !readToNote(row))
        return {};
    return noteOf(table->fields(row.record), mapping, layout == ImportLayout::purslet);
}

void ImportPreview::setTicked(std::size_t row, bool ticked) {
    StagedRow& r = rows[row];
    if (r.status != RowStatus::ready && r.status != RowStatus::duplicate)
        return;
    if (r.ticked != ticked) {
        r.ticked = ticked;
        toImport = ticked ? toImport + 1 : toImport - 1;
    }
}

ImportPreview buildImportPreview(const ImportSource& source, const ImportStoreSnapshot& store,
                                 const ImportChoices& choices) {
    ImportPreview preview;
    const SniffedCsv& csv = source.csv;
    const CsvTable& table = *csv.table;
    preview.table = csv.table;
    const bool own = source.guess.layout == ImportLayout::purslet;
    preview.layout = source.guess.layout;
    preview.mapping = choices.mapping.value_or(source.guess.mapping);
    const ColumnMapping& m = preview.mapping;
    preview.mappingComplete = m.complete(static_cast<int>(csv.fieldCount));

    // Lines above the header.
    const std::size_t top = csv.header ? *csv.header : csv.dataBegin;
    for (std::size_t r = 0; r < top; ++r)
        preview.skippedLines.push_back({table.record(r).line, std::string(table.rawText(r)), true});

    // Rows at the bottom with another field count (found by sniffing) or without a date are
    // totals and notes below the data.
    std::size_t dataEnd = csv.dataEnd;
    // A date cell without a digit ("Total", blank) ends the data; a wrong date is a failed row.
    const auto noDateHere = [](std::string_view cell) {
        return std::none_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    while (dataEnd > csv.dataBegin && !own && m.date && noDateHere(cellAt(table.fields(dataEnd - 1), m.date)))
        --dataEnd;
    std::vector<SkippedLine> below;
    for (std::size_t r = dataEnd; r < table.size(); ++r)
        below.push_back({table.record(r).line, std::string(table.rawText(r)), false});

    if (!preview.mappingComplete) {
        preview.skippedLines.insert(preview.skippedLines.end(), below.begin(), below.end());
        return preview;
    }

    const auto wellFormed = [&](std::size_t r) {
        const CsvRecord& rec = table.record(r);
        return rec.fieldCount == csv.fieldCount && !rec.unterminatedQuote;
    };

    // ---- Dates and amounts: one format and one decimal mark for each whole column, read in one
    // pass over the rows. Each date cell's day in the first format that reads it is kept, so the
    // rows below take it instead of parsing the cell again.
    const auto amountColumns = [&]() -> std::vector<int> {
        if (m.amountKind == ColumnMapping::AmountKind::debitCredit)
            return {*m.debit, *m.credit};
        return {*m.amount};
    }();
    std::vector<PackedDay, LargeBlockAllocator<PackedDay>> knownDays;
    {
        // The column is read in place: a copy of its cells would be one more array per row.
        const auto cells = [&](const DateCellVisitor& visit) {
            for (std::size_t r = csv.dataBegin; r < dataEnd; ++r)
                if (wellFormed(r) && !visit(cellAt(table.fields(r), m.date)))
                    return;
        };
        DecimalEvidence evidence;
        if (own) {
            preview.dateFormats = {DateFormat::iso};
        } else {
            knownDays.resize(dataEnd - csv.dataBegin);
            std::array<bool, allDateFormats.size()> alive{};
            alive.fill(true);
            std::size_t aliveCount = alive.size();
            for (std::size_t r = csv.dataBegin; r < dataEnd; ++r) {
                if (!wellFormed(r))
                    continue;
                const auto fields = table.fields(r);
                for (const int c : amountColumns)
                    evidence.add(fields[static_cast<std::size_t>(c)]);
                const std::string_view cell = cellAt(fields, m.date);
                if (aliveCount == 0 || blankDateCell(cell))
                    continue;
                bool kept = false;
                for (std::size_t f = 0; f < allDateFormats.size(); ++f) {
                    if (!alive[f])
                        continue;
                    const auto parsed = parseDate(cell, allDateFormats[f]);
                    if (!parsed) {
                        alive[f] = false;
                        --aliveCount;
                    } else if (!kept) {
                        kept = true;
                        if (!parsed->hasTime && !parsed->offsetMinutes)
                            knownDays[r - csv.dataBegin] =
                                PackedDay::of(f, daysFromCivil(parsed->year, parsed->month, parsed->day));
                    }
                }
            }
            if (aliveCount > 0) {
                for (std::size_t f = 0; f < allDateFormats.size(); ++f)
                    if (alive[f])
                        preview.dateFormats.push_back(allDateFormats[f]);
            } else {
                // No format reads every cell: the one that reads the most, counted again.
                preview.dateFormats = readDateColumn(cells).surviving;
            }
            if (preview.dateFormats.empty())
                preview.dateFormats = {DateFormat::iso};
        }
        preview.dateFormat =
            choices.dateFormat.value_or(preferredDateFormat(preview.dateFormats, choices.languageCode));
        if (preview.dateFormats.size() > 1) {
            // Two rows whose readings differ, read each way.
            cells([&](std::string_view cell) {
                if (preview.dateSamples.size() >= 2)
                    return false;
                DateSample sample;
                sample.cell = std::string(cell);
                bool differs = false;
                for (const auto format : preview.dateFormats) {
                    sample.readings.push_back(parseDate(cell, format).value_or(ParsedDate{}));
                    const auto& first = sample.readings.front();
                    const auto& last = sample.readings.back();
                    differs = differs || first.month != last.month || first.day != last.day;
                }
                if (differs)
                    preview.dateSamples.push_back(std::move(sample));
                return true;
            });
        }
        if (own) {
            preview.decimalMark = DecimalMark::point;
        } else {
            const auto decided = evidence.decided();
            preview.decimalMarkOpen = !decided.has_value();
            const DecimalMark languageMark =
                choices.languageCode == "en" ? DecimalMark::point : DecimalMark::comma;
            preview.decimalMark = choices.decimalMark.value_or(decided.value_or(languageMark));
        }
    }
    const std::size_t chosenFormat = dateFormatIndex(preview.dateFormat);

    // ---- Read every row.
    LocalDates dates;
    std::unordered_map<std::string, std::size_t> categoryIndex; // source name -> sources
    std::vector<SourceCategory> sources;
    CategoryCells cellCategory; // raw cell -> sources
    CategoryMatcher matcher(store.categories);

    // Per row until the sides are known: row.cents holds the amount signed as written (single
    // column), or spending positive and incoming negative (sided layouts); beside it the row's
    // source category and, later, its local day. Kept small: it is one more entry per row.
    struct Pending {
        std::uint32_t category = kNoSource;
        std::int32_t day = 0;
    };
    std::vector<Pending, LargeBlockAllocator<Pending>> pending;
    preview.rows.reserve(dataEnd - csv.dataBegin);
    pending.reserve(dataEnd - csv.dataBegin);
    std::size_t negatives = 0, positives = 0;

    for (std::size_t r = csv.dataBegin; r < dataEnd; ++r) {
        StagedRow row;
        row.record = static_cast<std::uint32_t>(r);
        row.line = table.record(r).line;
        Pending p;
        const auto finish = [&](RowStatus status, RowProblem problem) {
            row.status = status;
            row.problem = problem;
            preview.rows.push_back(std::move(row));
            pending.push_back(p);
        };
        const CsvRecord& rec = table.record(r);
        if (rec.unterminatedQuote) {
            finish(RowStatus::failed, RowProblem::unterminatedQuote);
            continue;
        }
        if (rec.fieldCount != csv.fieldCount) {
            finish(RowStatus::failed, RowProblem::raggedRow);
            continue;
        }
        const auto fields = table.fields(r);

        // Date.
        const std::string_view dateCell = cellAt(fields, m.date);
        if (blank(dateCell)) {
            finish(RowStatus::failed, RowProblem::noDate);
            continue;
        }
        std::optional<Date> instant;
        if (!knownDays.empty() && knownDays[r - csv.dataBegin].readIn(chosenFormat)) {
            instant = dates.noon(knownDays[r - csv.dataBegin].day());
        } else {
            const auto parsed = parseDate(dateCell, preview.dateFormat);
            instant = parsed ? dates.instant(*parsed) : std::nullopt;
        }
        if (!instant) {
            finish(RowStatus::failed, RowProblem::badDate);
            continue;
        }
        row.date = *instant;

        // Amount, with the side it is on.
        AmountCell amount;
        bool spendingSide = true; // debit/credit and indicator layouts: which side the row is on
        bool sided = false;
        switch (m.amountKind) {
        case ColumnMapping::AmountKind::single:
            amount = parseAmountCell(cellAt(fields, m.amount), preview.decimalMark);
            break;
        case ColumnMapping::AmountKind::debitCredit: {
            const auto debit = parseAmountCell(cellAt(fields, m.debit), preview.decimalMark);
            const auto credit = parseAmountCell(cellAt(fields, m.credit), preview.decimalMark);
            const bool debitEmpty = debit.status == AmountCell::Status::empty ||
                                    (debit.status == AmountCell::Status::ok && debit.cents == 0);
            if (!debitEmpty) {
                amount = debit;
            } else {
                amount = credit;
                spendingSide = false;
                if (credit.status == AmountCell::Status::empty)
                    amount = debit; // both empty (or a zero debit alone)
            }
            sided = true;
            break;
        }
        case ColumnMapping::AmountKind::withIndicator: {
            amount = parseAmountCell(cellAt(fields, m.amount), preview.decimalMark);
            const auto debit = indicatorIsDebit(cellAt(fields, m.indicator));
            if (!debit && amount.status == AmountCell::Status::ok) {
                finish(RowStatus::failed, RowProblem::unknownIndicator);
                continue;
            }
            spendingSide = debit.value_or(true);
            sided = true;
            break;
        }
        }
        switch (amount.status) {
        case AmountCell::Status::ok:
            break;
        case AmountCell::Status::empty:
            finish(RowStatus::failed, RowProblem::noAmount);
            continue;
        case AmountCell::Status::invalid:
        case AmountCell::Status::tooLarge:
            finish(RowStatus::failed, RowProblem::badAmount);
            continue;
        case AmountCell::Status::tooManyDigits:
            finish(RowStatus::failed, RowProblem::tooManyFractionDigits);
            continue;
        }
        if (sided) {
            const std::int64_t magnitude = amount.cents < 0 ? -amount.cents : amount.cents;
            row.cents = spendingSide ? magnitude : -magnitude;
        } else {
            row.cents = amount.cents;
            if (amount.cents < 0)
                ++negatives;
            else if (amount.cents > 0)
                ++positives;
        }

        // Currency: a column naming anything but the euro, or a sign in the amount cell.
        std::string currency;
        if (m.currency) {
            const std::string currencyCell = trimmedWhitespaceAndNewlines(cellAt(fields, m.currency));
            if (!currencyCell.empty()) {
                const auto named = currencyNamed(currencyCell);
                if (!named || *named != "EUR")
                    currency = named.value_or(currencyCell);
            }
        }
        if (currency.empty())
            currency = std::move(amount.currency);
        if (!currency.empty()) {
            const auto known = std::find(preview.currencies.begin(), preview.currencies.end(), currency);
            row.currency = static_cast<std::uint32_t>(known - preview.currencies.begin());
            if (known == preview.currencies.end())
                preview.currencies.push_back(std::move(currency));
        }

        // Category.
        if (m.category) {
            const std::string_view cell = cellAt(fields, m.category);
            const std::uint64_t hash = CategoryCells::hashOf(cell);
            std::uint32_t found = cellCategory.find(cell, hash);
            if (found == CategoryCells::kAbsent) {
                std::string name = sourceCategoryName(cell, m.subcategoryAfterColon);
                // Names equal but for case and accents are one source, listed as first written.
                std::string fold = categoryFold(name);
                auto byName = categoryIndex.find(fold);
                if (byName == categoryIndex.end()) {
                    SourceCategory sc;
                    sc.name = name;
                    byName = categoryIndex.emplace(std::move(fold), sources.size()).first;
                    sources.push_back(std::move(sc));
                }
                found = static_cast<std::uint32_t>(byName->second);
                cellCategory.insert(cell, hash, found);
            }
            p.category = found;
            ++sources[found].rows;
        }

        row.status = RowStatus::ready;
        preview.rows.push_back(std::move(row));
        pending.push_back(p);
    }
    preview.skippedLines.insert(preview.skippedLines.end(), below.begin(), below.end());

    // ---- Which side is spending.
    const bool sidedLayout = m.amountKind != ColumnMapping::AmountKind::single;
    if (own) {
        preview.spendingNegative = false;
    } else if (choices.spendingNegative) {
        preview.spendingNegative = *choices.spendingNegative;
    } else {
        preview.spendingNegative = sidedLayout ? true : negatives > positives;
    }

    // ---- Categories: the matcher's proposal, then the user's choices. New categories are made
    // once per name, in the order they first appear.
    std::vector<std::string> newFolds;
    const auto createdIndex = [&](const std::string& name) {
        const std::string fold = categoryFold(name);
        for (std::size_t i = 0; i < newFolds.size(); ++i)
            if (newFolds[i] == fold)
                return i;
        newFolds.push_back(fold);
        const std::size_t index = preview.newCategories.size();
        preview.newCategories.push_back(
            {name, "\U0001F4E6", std::string(Palette::colors[index % Palette::colors.size()])});
        return index;
    };
    for (SourceCategory& sc : sources) {
        const auto choice = choices.categories.find(sc.name);
        if (choice != choices.categories.end()) {
            const auto& c = choice->second;
            sc.target.kind = c.kind;
            if (c.kind == CategoryTarget::Kind::existing)
                sc.target.existing = c.existing;
            else if (c.kind == CategoryTarget::Kind::created) {
                // A new category renamed to the name of one that exists is that one, so a rename
                // does not make a second category of a name; asked for under its own name, a new
                // one is made even beside a stored one of that name.
                std::string name = trimmedWhitespaceAndNewlines(c.newName);
                if (name.empty())
                    name = sc.name;
                const bool renamed = categoryFold(name) != categoryFold(sc.name);
                if (const auto existing = renamed ? matcher.existingMatch(name) : std::nullopt) {
                    sc.target.kind = CategoryTarget::Kind::existing;
                    sc.target.existing = *existing;
                } else {
                    sc.target.created = static_cast<std::uint32_t>(createdIndex(name));
                }
            }
        } else {
            const CategoryTarget proposed = matcher.match(sc.name);
            sc.target = proposed;
            if (proposed.kind == CategoryTarget::Kind::created)
                sc.target.created =
                    static_cast<std::uint32_t>(createdIndex(matcher.newCategories()[proposed.created].name));
        }
        preview.categories.push_back({sc.name, sc.target, sc.rows});
    }

    // ---- Spending, incoming, range, currency.
    DuplicateIndex duplicates;
    duplicates.reserve(preview.rows.size());
    for (std::size_t i = 0; i < preview.rows.size(); ++i) {
        StagedRow& row = preview.rows[i];
        if (row.status != RowStatus::ready)
            continue;
        Pending& p = pending[i];
        std::int64_t cents = row.cents;
        if (!own) {
            // Single column: the sign as the file writes spending. Sided layouts keep spending
            // positive unless the user flipped them.
            const bool flip = sidedLayout ? !preview.spendingNegative : preview.spendingNegative;
            if (flip)
                cents = -cents;
            if (cents < 0) {
                row.status = RowStatus::incoming;
                row.problem = RowProblem::incoming;
                row.cents = -cents;
                continue;
            }
            if (cents <= 0 || cents > kMaximumCents) {
                row.status = RowStatus::failed;
                row.problem = RowProblem::amountOutOfRange;
                row.cents = cents;
                continue;
            }
        }
        row.cents = cents;
        if (row.currency != 0) {
            row.status = RowStatus::otherCurrency;
            row.problem = RowProblem::otherCurrency;
            continue;
        }
        if (p.category != kNoSource)
            row.category = sources[p.category].target;
        const std::int64_t day = dates.localDayNumber(row.date);
        p.day = static_cast<std::int32_t>(day);
        duplicates.expect(day, row.cents);
    }

    // ---- Duplicates, counted: each stored copy marks one row.
    for (const auto& e : store.expenses) {
        const std::int64_t day = dates.localDayNumber(e.date);
        if (!duplicates.expected(day, e.cents))
            continue;
        duplicates.addStored(day, e.cents, e.categoryID, e.note);
    }
    for (std::size_t i = 0; i < preview.rows.size(); ++i) {
        StagedRow& row = preview.rows[i];
        if (row.status != RowStatus::ready)
            continue;
        const PersistentID category =
            row.category.kind == CategoryTarget::Kind::existing ? row.category.existing : 0;
        if (row.category.kind == CategoryTarget::Kind::created)
            continue; // a category that does not exist yet has no expenses
        const std::int64_t day = pending[i].day;
        if (!duplicates.storedOn(day, row.cents))
            continue;
        if (duplicates.takeMatch(day, row.cents, category, [&] { return preview.note(row); })) {
            row.status = RowStatus::duplicate;
            row.problem = RowProblem::duplicate;
        }
    }

    // ---- New categories only for names that rows to import (or duplicates) use. Without any,
    // no row names one, and the two passes over the rows are skipped.
    if (!preview.newCategories.empty()) {
        std::vector<std::size_t> remap(preview.newCategories.size(), SIZE_MAX);
        for (const StagedRow& row : preview.rows)
            if ((row.status == RowStatus::ready || row.status == RowStatus::duplicate) &&
                row.category.kind == CategoryTarget::Kind::created)
                remap[row.category.created] = 0;
        std::vector<NewCategory> used;
        for (std::size_t i = 0; i < remap.size(); ++i) {
            if (remap[i] == SIZE_MAX)
                continue;
            remap[i] = used.size();
            used.push_back(std::move(preview.newCategories[i]));
            used.back().colorHex = std::string(Palette::colors[remap[i] % Palette::colors.size()]);
        }
        preview.newCategories = std::move(used);
        for (StagedRow& row : preview.rows)
            if (row.category.kind == CategoryTarget::Kind::created)
                row.category.created = static_cast<std::uint32_t>(
                    remap[row.category.created] == SIZE_MAX ? 0 : remap[row.category.created]);
        for (CategoryAssignment& a : preview.categories) {
            if (a.target.kind != CategoryTarget::Kind::created)
                continue;
            if (remap[a.target.created] == SIZE_MAX)
                a.target = {}; // nothing to import uses it: no category is made for it
            else
                a.target.created = static_cast<std::uint32_t>(remap[a.target.created]);
        }
    }

    // ---- Ticks and counts.
    const bool anyToggled = !choices.toggled.empty();
    for (StagedRow& row : preview.rows) {
        const bool tickable = row.status == RowStatus::ready || row.status == RowStatus::duplicate;
        const bool toggled = anyToggled && choices.toggled.count(row.record) > 0;
        row.ticked = tickable && ((row.status == RowStatus::ready) != toggled);
        switch (row.status) {
        case RowStatus::ready:
            break;
        case RowStatus::duplicate:
            ++preview.duplicates;
            break;
        case RowStatus::incoming:
            ++preview.incoming;
            break;
        case RowStatus::otherCurrency:
            ++preview.otherCurrency;
            break;
        case RowStatus::failed:
            ++preview.failed;
            break;
        }
        if (row.ticked)
            ++preview.toImport;
    }
    return preview;
}

} // namespace purslet
