/*
 * Turns a count into a plural keyword under the current language's ICU rules, looks up the
 * string-table form for that keyword, and puts the number, then the optional text, in place of its
 * placeholder.
 */
#include "Localization/PluralText.h"

#include "Localization/L10n.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <map>
#include <memory>

namespace purslet::L10n {

namespace {

// Builds the rules for a language once. A failure is stored as null too, so it is not tried again.
// The pointer stays valid because entries are never erased.
const icu::PluralRules* rulesFor(const std::string& code) {
    static std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
    auto it = cache.find(code);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(code.c_str()), status));
        if (U_FAILURE(status)) {
            rules.reset();
        }
        it = cache.emplace(code, std::move(rules)).first;
    }
    return it->second.get();
}

std::string replaceFirst(std::string text, std::string_view placeholder, std::string_view replacement) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), replacement);
    }
    return text;
}

// A lookup that gives back the very key it was asked for counts as missing, so the next form is
// tried.
std::string lookUp(std::string_view key, std::int64_t n) {
    const std::string base(key);
    for (const std::string& form : {pluralCategory(n), std::string("other")}) {
        const std::string formKey = base + "|" + form;
        std::string text = t(formKey);
        if (text != formKey) {
            return text;
        }
    }
    return t(key);
}

} // namespace

std::string pluralCategory(std::int64_t n) {
    const icu::PluralRules* rules = rulesFor(effectiveCode());
    if (!rules) {
        return "other";
    }
    std::string keyword;
    rules->select(static_cast<double>(n)).toUTF8String(keyword);
    return keyword;
}

std::string formatPlural(std::string_view key, std::int64_t n) {
    return replaceFirst(lookUp(key, n), "%lld", std::to_string(n));
}

std::string formatPlural(std::string_view key, std::int64_t n, std::string_view text) {
    // The number goes in first, so a "%lld" inside text is left as it is.
    return replaceFirst(formatPlural(key, n), "%@", text);
}

} // namespace purslet::L10n
