/*
 * Turns the bytes of a JSON backup into a BackupFile or throws the reason it cannot. decode checks
 * size and blankness, then lets nlohmann-json's SAX parser drive a Reader. Opening a container
 * pushes a State, key() remembers which member comes next, and the following value is stored in
 * the last element of the list being read. Closing a container pops its State and checks that the
 * required members were seen. A handler that returns false stops the parse, so the first failure
 * recorded is the one decode throws. A file that parses completely still has to pass validate.
 */
#include "Exchange/Backup.h"

#include "Exchange/InternetDate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace purslet::Backup {

namespace {

using Json = nlohmann::json;
using Kind = BackupDecodingError::Kind;

// The words of the decoding errors (looked up when the description is asked for).
constexpr const char* kWholeNumber = "a whole number";
constexpr const char* kNumber = "a number";
constexpr const char* kText = "text";
constexpr const char* kDate = "a date";
constexpr const char* kList = "a list";
constexpr const char* kObject = "an object";
constexpr const char* kTrueOrFalse = "true or false";

// Reads the document as a stream of parser events straight into a BackupFile: no tree of the
// whole document is built, and nesting deeper than maxDepth stops the parse. Members with
// other keys are skipped, whatever they hold.
class Reader {
  public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    // Keeps only a view, so the bytes must outlive the reader. They are looked at again solely to
    // turn an error position into a line and column.
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    // Moves the file out, so call it once, and only after both failures were found empty: after a
    // failed parse the last element may be half filled.
    BackupFile take() { return std::move(m_file); }
    std::optional<BackupDecodingError>& failure() { return m_failure; }
    std::optional<BackupError>& amountFailure() { return m_amountFailure; }

    // --- parser events ---
    bool null() { return scalar(Value{Value::nullValue}); }
    // Like the other scalar events, this wraps the parser's value in a Value and lets scalar()
    // decide where it belongs.
    bool boolean(bool b) {
        Value value{Value::booleanValue};
        value.flag = b;
        return scalar(value);
    }
    // The parser uses this event for integers with a minus sign. Both forms are filled, so the
    // same Value can serve a whole-number member and the expense amount, which is a double.
    bool number_integer(number_integer_t v) {
        Value value{Value::integerValue};
        value.integer = v;
        value.number = static_cast<double>(v);
        return scalar(value);
    }
    // The parser uses this event for integers without a sign, whose range reaches beyond
    // std::int64_t.
    bool number_unsigned(number_unsigned_t v) {
        Value value{Value::integerValue};
        value.number = static_cast<double>(v);
        // 9223372036854775807 still fits and stays an integer. 9223372036854775808 becomes a
        // floatValue, which readNumber accepts but readWhole refuses, because its double is not
        // below 2^63.
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            value.type = Value::floatValue; // a whole number beyond 64 bits
        else
            value.integer = static_cast<std::int64_t>(v);
        return scalar(value);
    }
    // The second argument is the number as it was written; only the converted double is used.
    bool number_float(number_float_t v, const string_t&) {
        Value value{Value::floatValue};
        value.number = v;
        return scalar(value);
    }
    // Value holds a pointer to the parser's own string, valid only during this call. readText may
    // therefore move the characters out, and nothing may keep the Value afterwards.
    bool string(string_t& v) {
        Value value{Value::textValue};
        value.text = &v;
        return scalar(value);
    }
    // JSON text has no binary values, but the parser's interface requires the handler.
    bool binary(binary_t&) { return scalar(Value{Value::booleanValue}); }
    // The element count the parser passes is ignored; for JSON text it is not known in advance.
    bool start_object(std::size_t) { return open(Value::objectValue); }
    bool start_array(std::size_t) { return open(Value::arrayValue); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Only notes which member the next value belongs to. An unknown name becomes "other", which
    // also replaces the previous member, so its value cannot land there. Inside a skipped
    // container nothing is noted, and the member of the enclosing object stays as it was.
    bool key(string_t& name) {
        switch (top()) {
        case State::root:
            m_rootMember = rootMember(name);
            break;
        case State::category:
            m_categoryMember = categoryMember(name);
            break;
        case State::expense:
            m_expenseMember = expenseMember(name);
            break;
        case State::budget:
            m_budgetMember = budgetMember(name);
            break;
        case State::rule:
            m_ruleMember = ruleMember(name);
            break;
        case State::exception:
            m_exceptionMember = exceptionMember(name);
            break;
        default:
            break;
        }
        return true;
    }
    // Called for errors the parser finds itself, not when a handler has returned false, so it does
    // not overwrite a failure already recorded by fail().
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        // A number beyond a double's range (1e400) is valid JSON the parser cannot hold: where an
        // amount or a whole number was expected it is that member's error, not a syntax error.
        if (error.id == kNumberOverflow && numberOverflow(token))
            return false;
        // Path and expected word stay empty for a syntax error; the place is given by line and
        // column instead.
        const auto [line, column] = lineAndColumn(position);
        m_failure.emplace(Kind::notJSON, std::string(), std::string(), line, column);
        return false;
    }

  private:
    // One value on its way from a parser event to a member, of which only the fields matching its
    // type mean anything. objectValue and arrayValue are made by open() alone, to send a misplaced
    // container through the same readers and get their wrongType error.
    struct Value {
        enum Type {
            nullValue,
            booleanValue,
            integerValue,
            floatValue,
            textValue,
            objectValue,
            arrayValue
        } type;
        std::int64_t integer = 0;
        double number = 0;
        bool flag = false;
        string_t* text = nullptr;
    };

    // What the innermost open container is. "top" stands for an empty stack, before the root
    // object has opened; "done" is left on the stack once the root has closed. "skip" marks a
    // container whose content is ignored, and whatever opens inside it is skipped as well.
    enum class State {
        top,
        root,
        categories,
        expenses,
        category,
        expense,
        budgets,
        budget,
        rules,
        rule,
        exceptions,
        exception,
        skippedDays,
        skip,
        done
    };
    // In each of these member enums "other" covers every key not known, and is also the state
    // before the first key of an object. Its values are accepted and dropped.
    enum class RootMember { version, exportedAt, categories, expenses, budgets, recurringRules, other };
    enum class CategoryMember { name, emoji, colorHex, sortOrder, localizationKey, createdAt, other };
    enum class ExpenseMember { amount, date, note, category, createdAt, recurringRule, recurringDay, other };
    enum class RuleMember {
        id,
        amountCents,
        arrival,
        category,
        dayOfMonth,
        end,
        endCount,
        endDay,
        exceptions,
        frequency,
        handledThrough,
        interval,
        lastDayOfMonth,
        note,
        paused,
        skipped,
        start,
        weekdays,
        other
    };
    enum class ExceptionMember { day, skipped, amountCents, note, category, other };
    enum class BudgetMember { amountCents, carryOver, category, firstMonth, other };

    // Bits of the required members seen so far in the open object.
    enum : unsigned { seenVersion = 1, seenExportedAt = 2, seenCategories = 4, seenExpenses = 8 };
    // These sets and the three after them reuse the same low bits. Category, expense, budget and
    // rule can share m_elementSeen because none of them is ever open inside another, and open()
    // clears it for each new element.
    enum : unsigned { seenName = 1, seenEmoji = 2, seenColorHex = 4, seenSortOrder = 8 };
    enum : unsigned { seenAmount = 1, seenDate = 2, seenNote = 4 };
    enum : unsigned { seenFirstMonth = 1 };
    enum : unsigned { seenRuleId = 1, seenRuleAmount = 2, seenFrequency = 4, seenStart = 8 };
    // Kept in m_exceptionSeen rather than m_elementSeen, because an exception opens while its rule
    // is still open and the rule's bits are needed when the rule closes.
    enum : unsigned { seenDay = 1 };

    // Names are compared exactly, so a key in other letter case is an unknown member.
    static RootMember rootMember(std::string_view name) {
        if (name == "version")
            return RootMember::version;
        if (name == "exportedAt")
            return RootMember::exportedAt;
        if (name == "categories")
            return RootMember::categories;
        if (name == "expenses")
            return RootMember::expenses;
        if (name == "budgets")
            return RootMember::budgets;
        if (name == "recurringRules")
            return RootMember::recurringRules;
        return RootMember::other;
    }
    // A new rule member needs an entry in this table, in the enum, in ruleMemberName() and in
    // ruleValue(). Left out here, its key would be skipped as unknown.
    static RuleMember ruleMember(std::string_view name) {
        static constexpr std::pair<std::string_view, RuleMember> names[] = {
            {"id", RuleMember::id},
            {"amountCents", RuleMember::amountCents},
            {"arrival", RuleMember::arrival},
            {"category", RuleMember::category},
            {"dayOfMonth", RuleMember::dayOfMonth},
            {"end", RuleMember::end},
            {"endCount", RuleMember::endCount},
            {"endDay", RuleMember::endDay},
            {"exceptions", RuleMember::exceptions},
            {"frequency", RuleMember::frequency},
            {"handledThrough", RuleMember::handledThrough},
            {"interval", RuleMember::interval},
            {"lastDayOfMonth", RuleMember::lastDayOfMonth},
            {"note", RuleMember::note},
            {"paused", RuleMember::paused},
            {"skipped", RuleMember::skipped},
            {"start", RuleMember::start},
            {"weekdays", RuleMember::weekdays},
        };
        for (const auto& [text, member] : names) {
            if (name == text)
                return member;
        }
        return RuleMember::other;
    }
    static ExceptionMember exceptionMember(std::string_view name) {
        if (name == "day")
            return ExceptionMember::day;
        if (name == "skipped")
            return ExceptionMember::skipped;
        if (name == "amountCents")
            return ExceptionMember::amountCents;
        if (name == "note")
            return ExceptionMember::note;
        if (name == "category")
            return ExceptionMember::category;
        return ExceptionMember::other;
    }
    static BudgetMember budgetMember(std::string_view name) {
        if (name == "amountCents")
            return BudgetMember::amountCents;
        if (name == "carryOver")
            return BudgetMember::carryOver;
        if (name == "category")
            return BudgetMember::category;
        if (name == "firstMonth")
            return BudgetMember::firstMonth;
        return BudgetMember::other;
    }
    static CategoryMember categoryMember(std::string_view name) {
        if (name == "name")
            return CategoryMember::name;
        if (name == "emoji")
            return CategoryMember::emoji;
        if (name == "colorHex")
            return CategoryMember::colorHex;
        if (name == "sortOrder")
            return CategoryMember::sortOrder;
        if (name == "localizationKey")
            return CategoryMember::localizationKey;
        if (name == "createdAt")
            return CategoryMember::createdAt;
        return CategoryMember::other;
    }
    static ExpenseMember expenseMember(std::string_view name) {
        if (name == "amount")
            return ExpenseMember::amount;
        if (name == "date")
            return ExpenseMember::date;
        if (name == "note")
            return ExpenseMember::note;
        if (name == "category")
            return ExpenseMember::category;
        if (name == "createdAt")
            return ExpenseMember::createdAt;
        if (name == "recurringRule")
            return ExpenseMember::recurringRule;
        if (name == "recurringDay")
            return ExpenseMember::recurringDay;
        return ExpenseMember::other;
    }

    // An empty stack reads as State::top, so callers need no check of their own before the root
    // opens.
    [[nodiscard]] State top() const { return m_stack.empty() ? State::top : m_stack.back(); }

    // The result is always false, so a handler can return it directly and thereby stop the parser.
    bool fail(Kind kind, std::string member, const char* expected = "") {
        m_failure.emplace(kind, std::move(member), expected);
        return false;
    }

    // Paths name the element being read, which is always the last of its list.
    [[nodiscard]] std::string categoryPath(std::string_view member = {}) const {
        // The list must not be empty, or size() - 1 would wrap around. That is why scalar() and
        // open() append the element before they report anything about it. A bad name in the second
        // category gives "categories[1].name".
        return elementPath("categories", m_file.categories.size() - 1, member);
    }
    [[nodiscard]] std::string expensePath(std::string_view member = {}) const {
        return elementPath("expenses", m_file.expenses.size() - 1, member);
    }
    [[nodiscard]] std::string budgetPath(std::string_view member = {}) const {
        return elementPath("budgets", m_file.budgets.size() - 1, member);
    }
    // An exception's members are named as members of its rule.
    [[nodiscard]] std::string rulePath(std::string_view member = {}) const {
        // The exception has no index of its own in the path: a bad day in any exception of the
        // first rule gives "recurringRules[0].day".
        return elementPath("recurringRules", m_file.recurringRules.size() - 1, member);
    }
    // Indexes count from 0. With an empty member the path ends at the bracket and names the
    // element itself, as in "expenses[3]".
    static std::string elementPath(std::string_view list, std::size_t index, std::string_view member) {
        std::string path(list);
        path += '[';
        path += std::to_string(index);
        path += ']';
        if (!member.empty()) {
            path += '.';
            path += member;
        }
        return path;
    }

    // nlohmann-json's id of "number overflow" (a number whose double is infinite).
    static constexpr int kNumberOverflow = 406;

    // Records the failure of a number too large for a double at the current member; false when
    // no number is expected there (the caller then reports a syntax error).
    bool numberOverflow(const std::string& token) {
        // The parser rejected the number before any value event, so the member it was meant for
        // has to be worked out from the stack and the last key.
        switch (top()) {
        case State::expense:
            // The amount is the one member whose overflow goes to m_amountFailure, so decode
            // throws a BackupError for it instead of a BackupDecodingError.
            if (m_expenseMember != ExpenseMember::amount)
                return false;
            // An amount that cannot be held is out of range; a negative one is invalid anyway.
            m_amountFailure.emplace(token.starts_with('-') ? BackupError::Kind::invalidAmount
                                                           : BackupError::Kind::amountOutOfRange);
            return true;
        case State::category:
            if (m_categoryMember != CategoryMember::sortOrder)
                return false;
            // The false returned by fail() is dropped on purpose: here true means that the failure
            // has been recorded and no syntax error should be reported on top.
            fail(Kind::wrongType, categoryPath("sortOrder"), kWholeNumber);
            return true;
        case State::root:
            if (m_rootMember != RootMember::version)
                return false;
            fail(Kind::wrongType, "version", kWholeNumber);
            return true;
        case State::budget:
            if (m_budgetMember != BudgetMember::amountCents)
                return false;
            fail(Kind::wrongType, budgetPath("amountCents"), kWholeNumber);
            return true;
        case State::rule:
            // Listed are the members that ruleValue() reads with a whole-number reader. For the
            // others the overflow is reported as a syntax error.
            switch (m_ruleMember) {
            case RuleMember::id:
            case RuleMember::amountCents:
            case RuleMember::dayOfMonth:
            case RuleMember::endCount:
            case RuleMember::interval:
            case RuleMember::weekdays:
                fail(Kind::wrongType, rulePath(ruleMemberName()), kWholeNumber);
                return true;
            default:
                return false;
            }
        case State::exception:
            if (m_exceptionMember != ExceptionMember::amountCents)
                return false;
            // Named as a member of the rule, the same path exceptionValue() uses for this member.
            fail(Kind::wrongType, rulePath("amountCents"), kWholeNumber);
            return true;
        default:
            return false;
        }
    }

    // The inverse of ruleMember(), so that ruleValue() and numberOverflow() can build the path
    // from the remembered member. "other" gives an empty name, which leaves just the rule's own
    // path.
    [[nodiscard]] std::string_view ruleMemberName() const {
        switch (m_ruleMember) {
        case RuleMember::id:
            return "id";
        case RuleMember::amountCents:
            return "amountCents";
        case RuleMember::arrival:
            return "arrival";
        case RuleMember::category:
            return "category";
        case RuleMember::dayOfMonth:
            return "dayOfMonth";
        case RuleMember::end:
            return "end";
        case RuleMember::endCount:
            return "endCount";
        case RuleMember::endDay:
            return "endDay";
        case RuleMember::exceptions:
            return "exceptions";
        case RuleMember::frequency:
            return "frequency";
        case RuleMember::handledThrough:
            return "handledThrough";
        case RuleMember::interval:
            return "interval";
        case RuleMember::lastDayOfMonth:
            return "lastDayOfMonth";
        case RuleMember::note:
            return "note";
        case RuleMember::paused:
            return "paused";
        case RuleMember::skipped:
            return "skipped";
        case RuleMember::start:
            return "start";
        case RuleMember::weekdays:
            return "weekdays";
        case RuleMember::other:
            break;
        }
        return {};
    }

    // --- typed readers: true when the value was taken, else the failure is recorded ---

    bool readWhole(const Value& v, std::int64_t& out, std::string path) {
        // Integers are taken as they are, without a detour through double, which would lose digits
        // above 2^53.
        if (v.type == Value::integerValue) {
            out = v.integer;
            return true;
        }
        // 2.0 and 1e1 are whole numbers too.
        if (v.type == Value::floatValue && std::trunc(v.number) == v.number &&
            v.number >= -9223372036854775808.0 && v.number < 9223372036854775808.0) {
            // The cast is defined only within the range checked above. The lower bound -2^63 is a
            // valid value and is included. The upper bound 2^63 is excluded, because the largest
            // std::int64_t has no exact double and would round up to it. 1.5 fails earlier, since
            // its truncation is 1.
            out = static_cast<std::int64_t>(v.number);
            return true;
        }
        return fail(Kind::wrongType, std::move(path), kWholeNumber);
    }

    // Integer events have filled number too, so 12 and 12.5 both work. No range is checked here.
    bool readNumber(const Value& v, double& out, std::string path) {
        if (v.type == Value::integerValue || v.type == Value::floatValue) {
            out = v.number;
            return true;
        }
        return fail(Kind::wrongType, std::move(path), kNumber);
    }

    // Takes the characters out of the parser's string, so a Value can be read as text only once.
    bool readText(const Value& v, std::string& out, std::string path) {
        if (v.type == Value::textValue) {
            out = std::move(*v.text);
            return true;
        }
        return fail(Kind::wrongType, std::move(path), kText);
    }

    bool readBool(const Value& v, bool& out, std::string path) {
        if (v.type == Value::booleanValue) {
            out = v.flag;
            return true;
        }
        return fail(Kind::wrongType, std::move(path), kTrueOrFalse);
    }

    // null clears the member, which matters when a key is repeated: the later null removes the
    // earlier value. If the reading fails, out is left unchanged.
    bool readOptionalWhole(const Value& v, std::optional<std::int64_t>& out, std::string path) {
        if (v.type == Value::nullValue) {
            out.reset();
            return true;
        }
        std::int64_t whole = 0;
        if (!readWhole(v, whole, std::move(path)))
            return false;
        out = whole;
        return true;
    }

    bool readOptionalText(const Value& v, std::optional<std::string>& out, std::string path) {
        if (v.type == Value::nullValue) {
            out.reset();
            return true;
        }
        std::string text;
        if (!readText(v, text, std::move(path)))
            return false;
        out = std::move(text);
        return true;
    }

    bool readDate(const Value& v, Date& out, std::string path) {
        // Three separate failures, in this order: not text at all, text that is not a date, and a
        // date that parses but could not be written back.
        if (v.type != Value::textValue)
            return fail(Kind::wrongType, std::move(path), kDate);
        const auto date = InternetDate::parseForm(*v.text);
        if (!date)
            return fail(Kind::invalidDate, std::move(path));
        // A date the writer could not write again would make every later backup fail.
        if (!InternetDate::isWritable(*date))
            return fail(Kind::dateOutOfRange, std::move(path));
        out = *date;
        return true;
    }

    // Only null means "no date". An empty text goes to readDate() and has to parse like any other.
    bool readOptionalDate(const Value& v, std::optional<Date>& out, std::string path) {
        if (v.type == Value::nullValue) {
            out.reset();
            return true;
        }
        Date date;
        if (!readDate(v, date, std::move(path)))
            return false;
        out = date;
        return true;
    }

    // --- structure ---

    bool scalar(const Value& v) {
        // Handles every value that is not a container. In an object the member noted by key()
        // decides; in a list the state alone does.
        switch (top()) {
        case State::top:
            // The whole document is a single scalar such as 5 or null.
            return fail(Kind::wrongType, {}, kObject);
        case State::skip:
        case State::done:
            return true;
        case State::categories:
            // The element is appended only so that the path can name it: ["x"] under categories
            // reports "categories[0]". The empty element does no harm, because the parse ends
            // here.
            m_file.categories.emplace_back();
            return fail(Kind::wrongType, categoryPath(), kObject);
        case State::expenses:
            m_file.expenses.emplace_back();
            return fail(Kind::wrongType, expensePath(), kObject);
        case State::budgets:
            m_file.budgets.emplace_back();
            return fail(Kind::wrongType, budgetPath(), kObject);
        case State::budget:
            return budgetValue(v);
        case State::rules:
            m_file.recurringRules.emplace_back();
            return fail(Kind::wrongType, rulePath(), kObject);
        case State::rule:
            return ruleValue(v);
        case State::exceptions:
            // Nothing is appended here, because the path names the list and not the position in
            // it.
            return fail(Kind::wrongType, rulePath("exceptions"), kObject);
        case State::exception:
            return exceptionValue(v);
        // The one list that takes scalars directly. Each text is appended in the order of the
        // document, and an error names the list without an index.
        case State::skippedDays: {
            std::string day;
            if (!readText(v, day, rulePath("skipped")))
                return false;
            m_file.recurringRules.back().skipped.push_back(std::move(day));
            return true;
        }
        case State::root:
            return rootValue(v);
        case State::category:
            return categoryValue(v);
        case State::expense:
            return expenseValue(v);
        }
        return true;
    }

    bool rootValue(const Value& v) {
        // The seen bit is set before the value is read. That is harmless, since a failed read ends
        // the parse and the bits are never looked at again.
        switch (m_rootMember) {
        case RootMember::version:
            m_seen |= seenVersion;
            return readWhole(v, m_file.version, "version");
        case RootMember::exportedAt:
            m_seen |= seenExportedAt;
            return readDate(v, m_file.exportedAt, "exportedAt");
        // A list member that gets a scalar is an error, null included. Even the optional budgets
        // and recurringRules must be left out rather than set to null.
        case RootMember::categories:
            return fail(Kind::wrongType, "categories", kList);
        case RootMember::expenses:
            return fail(Kind::wrongType, "expenses", kList);
        case RootMember::budgets:
            return fail(Kind::wrongType, "budgets", kList);
        case RootMember::recurringRules:
            return fail(Kind::wrongType, "recurringRules", kList);
        case RootMember::other:
            return true;
        }
        return true;
    }

    bool ruleValue(const Value& v) {
        // The rule being read is the last one; open() appended it before any of its members could
        // arrive.
        auto& r = m_file.recurringRules.back();
        const std::string path = rulePath(ruleMemberName());
        switch (m_ruleMember) {
        case RuleMember::id:
            m_elementSeen |= seenRuleId;
            return readWhole(v, r.id, path);
        case RuleMember::amountCents:
            m_elementSeen |= seenRuleAmount;
            return readWhole(v, r.amountCents, path);
        case RuleMember::arrival:
            return readText(v, r.arrival, path);
        case RuleMember::category:
            return readOptionalText(v, r.category, path);
        case RuleMember::dayOfMonth:
            return readWhole(v, r.dayOfMonth, path);
        case RuleMember::end:
            return readText(v, r.end, path);
        case RuleMember::endCount:
            return readOptionalWhole(v, r.endCount, path);
        case RuleMember::endDay:
            return readOptionalText(v, r.endDay, path);
        // Proper lists for these two are taken by open(). What arrives here is a scalar or an
        // object in place of the list.
        case RuleMember::exceptions:
        case RuleMember::skipped:
            return fail(Kind::wrongType, path, kList);
        case RuleMember::frequency:
            m_elementSeen |= seenFrequency;
            return readText(v, r.frequency, path);
        case RuleMember::handledThrough:
            return readOptionalText(v, r.handledThrough, path);
        case RuleMember::interval:
            return readWhole(v, r.interval, path);
        case RuleMember::lastDayOfMonth:
            return readBool(v, r.lastDayOfMonth, path);
        case RuleMember::note:
            return readText(v, r.note, path);
        case RuleMember::paused:
            return readBool(v, r.paused, path);
        case RuleMember::start:
            m_elementSeen |= seenStart;
            return readText(v, r.start, path);
        case RuleMember::weekdays:
            return readWhole(v, r.weekdays, path);
        case RuleMember::other:
            return true;
        }
        return true;
    }

    bool exceptionValue(const Value& v) {
        // The last exception of the last rule, both appended by open().
        auto& x = m_file.recurringRules.back().exceptions.back();
        switch (m_exceptionMember) {
        case ExceptionMember::day:
            m_exceptionSeen |= seenDay;
            return readText(v, x.day, rulePath("day"));
        case ExceptionMember::skipped:
            return readBool(v, x.skipped, rulePath("skipped"));
        case ExceptionMember::amountCents:
            return readOptionalWhole(v, x.amountCents, rulePath("amountCents"));
        case ExceptionMember::note:
            return readOptionalText(v, x.note, rulePath("note"));
        case ExceptionMember::category: {
            // null: the occurrence has no category; a name: that one.
            std::optional<std::string> name;
            // The local optional is assigned even when null left it empty, so an explicit null
            // reaches x.category as an assignment of its own, while a missing key never touches
            // it.
            if (!readOptionalText(v, name, rulePath("category")))
                return false;
            x.category = std::move(name);
            return true;
        }
        case ExceptionMember::other:
            return true;
        }
        return true;
    }

    bool budgetValue(const Value& v) {
        auto& b = m_file.budgets.back();
        switch (m_budgetMember) {
        case BudgetMember::amountCents: {
            // A null amount is allowed and clears the member, also after an earlier amount under
            // the same key.
            if (v.type == Value::nullValue) {
                b.amountCents.reset();
                return true;
            }
            std::int64_t cents = 0;
            if (!readWhole(v, cents, budgetPath("amountCents")))
                return false;
            b.amountCents = cents;
            return true;
        }
        case BudgetMember::carryOver:
            return readText(v, b.carryOver, budgetPath("carryOver"));
        case BudgetMember::category:
            return readOptionalText(v, b.category, budgetPath("category"));
        case BudgetMember::firstMonth:
            // The only member a budget must have; close() looks for this bit. The others keep the
            // value a new budget starts with when their key is missing.
            m_elementSeen |= seenFirstMonth;
            return readText(v, b.firstMonth, budgetPath("firstMonth"));
        case BudgetMember::other:
            return true;
        }
        return true;
    }

    bool categoryValue(const Value& v) {
        auto& c = m_file.categories.back();
        // The four members that set a bit are required. localizationKey and createdAt may be null
        // or missing, so nothing is noted for them.
        switch (m_categoryMember) {
        case CategoryMember::name:
            m_elementSeen |= seenName;
            return readText(v, c.name, categoryPath("name"));
        case CategoryMember::emoji:
            m_elementSeen |= seenEmoji;
            return readText(v, c.emoji, categoryPath("emoji"));
        case CategoryMember::colorHex:
            m_elementSeen |= seenColorHex;
            return readText(v, c.colorHex, categoryPath("colorHex"));
        case CategoryMember::sortOrder:
            m_elementSeen |= seenSortOrder;
            return readWhole(v, c.sortOrder, categoryPath("sortOrder"));
        case CategoryMember::localizationKey:
            return readOptionalText(v, c.localizationKey, categoryPath("localizationKey"));
        case CategoryMember::createdAt:
            return readOptionalDate(v, c.createdAt, categoryPath("createdAt"));
        case CategoryMember::other:
            return true;
        }
        return true;
    }

    bool expenseValue(const Value& v) {
        auto& e = m_file.expenses.back();
        // amount, date and note are required, and an empty note counts as present. The remaining
        // members may be null or missing.
        switch (m_expenseMember) {
        case ExpenseMember::amount:
            m_elementSeen |= seenAmount;
            return readNumber(v, e.amount, expensePath("amount"));
        case ExpenseMember::date:
            m_elementSeen |= seenDate;
            return readDate(v, e.date, expensePath("date"));
        case ExpenseMember::note:
            m_elementSeen |= seenNote;
            return readText(v, e.note, expensePath("note"));
        case ExpenseMember::category:
            return readOptionalText(v, e.category, expensePath("category"));
        case ExpenseMember::createdAt:
            return readOptionalDate(v, e.createdAt, expensePath("createdAt"));
        case ExpenseMember::recurringRule:
            return readOptionalWhole(v, e.recurringRule, expensePath("recurringRule"));
        case ExpenseMember::recurringDay:
            return readOptionalText(v, e.recurringDay, expensePath("recurringDay"));
        case ExpenseMember::other:
            return true;
        }
        return true;
    }

    // A container starts where a value is expected.
    bool open(Value::Type type) {
        // Checked before anything else, so skipped containers count towards the depth too. With
        // maxDepth containers already open, one more fails, whatever it holds.
        if (m_stack.size() >= maxDepth)
            return fail(Kind::tooDeep, {});
        const bool isObject = type == Value::objectValue;
        State next = State::skip;
        switch (top()) {
        case State::top:
            if (!isObject)
                return fail(Kind::wrongType, {}, kObject);
            next = State::root;
            break;
        case State::skip:
        case State::done:
            // Everything below a skipped container stays skipped. Each level is still pushed, so
            // that every end event finds its own entry to pop.
            next = State::skip;
            break;
        case State::root:
            switch (m_rootMember) {
            case RootMember::categories:
                if (isObject)
                    return fail(Kind::wrongType, "categories", kList);
                // Noted when the list opens, so an empty list satisfies the requirement.
                m_seen |= seenCategories;
                // When a key appears twice the later list replaces the earlier one. Without this
                // the elements of both would be joined, and the indexes in error paths would no
                // longer match the list.
                m_file.categories.clear();
                next = State::categories;
                break;
            case RootMember::expenses:
                if (isObject)
                    return fail(Kind::wrongType, "expenses", kList);
                m_seen |= seenExpenses;
                m_file.expenses.clear();
                next = State::expenses;
                break;
            case RootMember::budgets:
                if (isObject)
                    return fail(Kind::wrongType, "budgets", kList);
                // No seen bit here or for recurringRules, because close() does not require either
                // of them.
                m_file.budgets.clear();
                next = State::budgets;
                break;
            case RootMember::recurringRules:
                if (isObject)
                    return fail(Kind::wrongType, "recurringRules", kList);
                m_file.recurringRules.clear();
                next = State::rules;
                break;
            // The members that hold a single value reject any container, whether object or list.
            case RootMember::version:
                return fail(Kind::wrongType, "version", kWholeNumber);
            case RootMember::exportedAt:
                return fail(Kind::wrongType, "exportedAt", kDate);
            case RootMember::other:
                next = State::skip;
                break;
            }
            break;
        case State::categories:
            m_file.categories.emplace_back();
            if (!isObject)
                return fail(Kind::wrongType, categoryPath(), kObject);
            // Clears the bits of the previous element. Otherwise a second category without a name
            // would pass, because the first one had set the bit.
            m_elementSeen = 0;
            m_categoryMember = CategoryMember::other;
            next = State::category;
            break;
        case State::expenses:
            m_file.expenses.emplace_back();
            if (!isObject)
                return fail(Kind::wrongType, expensePath(), kObject);
            m_elementSeen = 0;
            m_expenseMember = ExpenseMember::other;
            next = State::expense;
            break;
        case State::budgets:
            m_file.budgets.emplace_back();
            if (!isObject)
                return fail(Kind::wrongType, budgetPath(), kObject);
            m_elementSeen = 0;
            m_budgetMember = BudgetMember::other;
            next = State::budget;
            break;
        case State::budget:
            // No budget member takes a container. budgetValue() is called with a container type
            // that matches none of its readers, so it records wrongType with the right path and
            // expected word, and its false keeps anything from being pushed.
            if (m_budgetMember != BudgetMember::other)
                return budgetValue(Value{isObject ? Value::objectValue : Value::arrayValue});
            next = State::skip;
            break;
        case State::rules:
            m_file.recurringRules.emplace_back();
            if (!isObject)
                return fail(Kind::wrongType, rulePath(), kObject);
            m_elementSeen = 0;
            m_ruleMember = RuleMember::other;
            next = State::rule;
            break;
        case State::rule:
            // Only these two members take a list. An object in their place, or any container under
            // another known member, falls through to ruleValue(), which records the error.
            if (m_ruleMember == RuleMember::exceptions && !isObject) {
                // As with the lists of the root, a repeated key starts the list anew.
                m_file.recurringRules.back().exceptions.clear();
                next = State::exceptions;
            } else if (m_ruleMember == RuleMember::skipped && !isObject) {
                m_file.recurringRules.back().skipped.clear();
                next = State::skippedDays;
            } else if (m_ruleMember != RuleMember::other) {
                return ruleValue(Value{isObject ? Value::objectValue : Value::arrayValue});
            } else {
                next = State::skip;
            }
            break;
        case State::exceptions:
            m_file.recurringRules.back().exceptions.emplace_back();
            if (!isObject)
                return fail(Kind::wrongType, rulePath("exceptions"), kObject);
            // m_elementSeen is left alone, because it still belongs to the enclosing rule.
            m_exceptionSeen = 0;
            m_exceptionMember = ExceptionMember::other;
            next = State::exception;
            break;
        case State::exception:
            // Works as for a budget: the call only serves to record the wrongType error of the
            // member.
            if (m_exceptionMember != ExceptionMember::other)
                return exceptionValue(Value{isObject ? Value::objectValue : Value::arrayValue});
            next = State::skip;
            break;
        case State::skippedDays:
            // The days are plain texts, so a list or object among them is an error and is not
            // skipped.
            return fail(Kind::wrongType, rulePath("skipped"), kText);
        case State::category:
            if (m_categoryMember != CategoryMember::other)
                return categoryValue(Value{isObject ? Value::objectValue : Value::arrayValue});
            next = State::skip;
            break;
        case State::expense:
            if (m_expenseMember != ExpenseMember::other)
                return expenseValue(Value{isObject ? Value::objectValue : Value::arrayValue});
            next = State::skip;
            break;
        }
        // Each accepted container pushes exactly one state, and close() pops exactly one. The
        // failing paths return before this point, which is fine because no further events follow
        // them.
        m_stack.push_back(next);
        return true;
    }

    bool close() {
        // The state is popped before the checks. The paths still come out right, because they are
        // built from the lists in m_file and not from the stack.
        const State closing = top();
        m_stack.pop_back();
        switch (closing) {
        case State::root:
            // Members are checked in a fixed order and only the first missing one is reported. For
            // {"version": 1} m_seen is 1, so this test passes and the next one reports
            // "exportedAt".
            if (!(m_seen & seenVersion))
                return fail(Kind::missingMember, "version");
            if (!(m_seen & seenExportedAt))
                return fail(Kind::missingMember, "exportedAt");
            if (!(m_seen & seenCategories))
                return fail(Kind::missingMember, "categories");
            if (!(m_seen & seenExpenses))
                return fail(Kind::missingMember, "expenses");
            // Keeps the stack from being empty, so that top() does not report State::top again
            // once the document has been read.
            m_stack.push_back(State::done);
            return true;
        case State::category:
            if (!(m_elementSeen & seenName))
                return fail(Kind::missingMember, categoryPath("name"));
            if (!(m_elementSeen & seenEmoji))
                return fail(Kind::missingMember, categoryPath("emoji"));
            if (!(m_elementSeen & seenColorHex))
                return fail(Kind::missingMember, categoryPath("colorHex"));
            if (!(m_elementSeen & seenSortOrder))
                return fail(Kind::missingMember, categoryPath("sortOrder"));
            return true;
        case State::expense:
            if (!(m_elementSeen & seenAmount))
                return fail(Kind::missingMember, expensePath("amount"));
            if (!(m_elementSeen & seenDate))
                return fail(Kind::missingMember, expensePath("date"));
            if (!(m_elementSeen & seenNote))
                return fail(Kind::missingMember, expensePath("note"));
            return true;
        case State::budget:
            // Missing budget amounts are accepted; only the first month is needed.
            if (!(m_elementSeen & seenFirstMonth))
                return fail(Kind::missingMember, budgetPath("firstMonth"));
            return true;
        case State::rule:
            // The members not tested here may be missing and keep the value a new rule starts
            // with.
            if (!(m_elementSeen & seenRuleId))
                return fail(Kind::missingMember, rulePath("id"));
            if (!(m_elementSeen & seenRuleAmount))
                return fail(Kind::missingMember, rulePath("amountCents"));
            if (!(m_elementSeen & seenFrequency))
                return fail(Kind::missingMember, rulePath("frequency"));
            if (!(m_elementSeen & seenStart))
                return fail(Kind::missingMember, rulePath("start"));
            return true;
        case State::exception:
            // Uses the separate mask, and the path names the rule that holds the exception.
            if (!(m_exceptionSeen & seenDay))
                return fail(Kind::missingMember, rulePath("day"));
            return true;
        // Lists and skipped containers have no required members.
        default:
            return true;
        }
    }

    // The parser's position counts the bytes read, the offending one included; lines and
    // columns count from 1, columns in characters.
    [[nodiscard]] std::pair<std::size_t, std::size_t> lineAndColumn(std::size_t position) const {
        const std::size_t end = std::min(position > 0 ? position - 1 : 0, m_bytes.size());
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < end; ++i) {
            if (m_bytes[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        std::size_t column = 1;
        for (std::size_t i = lineStart; i < end; ++i) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the
            // two bytes of "é" add one column.
            if ((static_cast<unsigned char>(m_bytes[i]) & 0xC0) != 0x80)
                ++column;
        }
        return {line, column};
    }

    std::string_view m_bytes;
    // Filled as the events arrive. The element being read is always the last of its list, and the
    // paths and the value handlers rely on that.
    BackupFile m_file;
    // At most one of this and m_amountFailure is set, because recording either of them ends the
    // parse.
    std::optional<BackupDecodingError> m_failure;
    std::optional<BackupError> m_amountFailure;
    // The open containers, innermost last, with one entry for each level including the skipped
    // ones.
    std::vector<State> m_stack;
    // The last key seen in each kind of object. They are separate so that m_ruleMember survives
    // while the exceptions of that rule are read.
    RootMember m_rootMember = RootMember::other;
    CategoryMember m_categoryMember = CategoryMember::other;
    ExpenseMember m_expenseMember = ExpenseMember::other;
    BudgetMember m_budgetMember = BudgetMember::other;
    RuleMember m_ruleMember = RuleMember::other;
    ExceptionMember m_exceptionMember = ExceptionMember::other;
    // Bits of the root object. Never reset, since a document has only one root.
    unsigned m_seen = 0;
    unsigned m_elementSeen = 0;   // of the open category, expense, budget or rule
    unsigned m_exceptionSeen = 0; // of the open exception of a rule
};

bool isBlank(std::string_view bytes) {
    // Drops a UTF-8 byte order mark, so a file holding nothing but the mark counts as empty rather
    // than as broken JSON.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // These four are the only whitespace characters JSON knows. An empty view has nothing to find
    // and is blank too.
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

BackupFile decode(std::string_view bytes) {
    // The size is tested first, so an oversized input is refused before any of its bytes are read.
    if (!fitsReader(bytes.size()))
        throw BackupDecodingError(Kind::tooLarge);
    if (isBlank(bytes))
        throw BackupDecodingError(Kind::emptyFile);

    Reader reader(bytes);
    // Returns false both for a syntax error and when a handler stopped the parse. The recorded
    // failures tell more than that, so they are looked at first.
    const bool complete = Json::sax_parse(bytes.begin(), bytes.end(), &reader);
    if (auto& failure = reader.failure())
        throw *failure;
    if (auto& failure = reader.amountFailure())
        throw *failure;
    // The fallback for a parse that ended early with no recorded reason; the error then carries no
    // position.
    if (!complete)
        throw BackupDecodingError(Kind::notJSON);

    BackupFile file = reader.take();
    // Runs only on a complete file, so its result does not depend on the order in which the
    // members were written.
    validate(file);
    return file;
}

} // namespace purslet::Backup
