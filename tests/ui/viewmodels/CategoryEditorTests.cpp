/*
 * Drives the category form through its view model and then reads the outcome from the main
 * context, so the tests judge what was stored and not just what the form shows. The form gets its
 * environment, then the identity, then load, which fixes its mode and initial values. The finished
 * signal stands for the form closing, and the recorded haptics tell which way an action ended.
 * Table tests reset the app for each row, so sort orders and record counts never depend on the row
 * before.
 */
#include "Views/CategoryEditor/CategoryEditorViewModel.h"

#include "Models/Category.h"
#include "Store/ModelContext.h"
#include "harness/TestApp.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace purslet {
namespace {

// Decodes UTF-8 explicitly, since the tables hold emoji, Cyrillic and combining marks as plain C
// strings.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

class CategoryEditorTest : public ::testing::Test {
  protected:
    // Gives tests without a table their empty app; table tests reset again inside their loops.
    void SetUp() override { m_app.reset({}); }

    // The form as the settings screen creates it: new mode for 0, edit mode for an identity.
    std::unique_ptr<CategoryEditorViewModel> open(qint64 categoryId = 0) {
        auto editor = std::make_unique<CategoryEditorViewModel>();
        editor->setEnvironment(m_app.environment());
        editor->setCategoryId(categoryId);
        // Must come last: load reads the record for the identity set before it, and a later
        // setCategoryId no longer changes the mode.
        editor->load();
        return editor;
    }

    [[nodiscard]] ModelContext& context() { return m_app.container().mainContext(); }
    // Searches the context on each call, so it sees the current records, and gives null once the
    // category is gone.
    [[nodiscard]] CategoryRef category(qint64 id) {
        for (const CategoryRef& candidate : context().categories())
            if (candidate->persistentModelID() == id)
                return candidate;
        return nullptr;
    }
    // Needs at least one category, as back() on an empty list is undefined. A new category sorts
    // last, so after a save in new mode this is the one just stored.
    [[nodiscard]] CategoryRef last() { return context().categories().back(); }

    TestApp m_app;
};

TEST_F(CategoryEditorTest, NewModeStartsEmpty) {
    const auto editor = open();
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->title(), "New category");
    EXPECT_EQ(editor->name(), "");
    // The defaults are the first suggestion and the first swatch, which is why both selected
    // indices are 0. Only the missing name keeps Save disabled.
    EXPECT_EQ(editor->emoji(), q("🍔"));
    EXPECT_EQ(editor->colorHex(), "#0D9488");
    EXPECT_EQ(editor->selectedEmojiIndex(), 0);
    EXPECT_EQ(editor->selectedColorIndex(), 0);
    EXPECT_FALSE(editor->canSave());
    // The variation selector is part of the suggestion: choosing it stores both code points.
    editor->chooseEmoji(editor->suggestedEmojiList().at(2));
    EXPECT_EQ(editor->emoji(), q("\u2615\uFE0F"));
    EXPECT_EQ(editor->selectedEmojiIndex(), 2);
}

// Two different trims are at work. The one behind canSave drops spaces, tabs and other blanks but
// not line breaks; the one in save drops line breaks as well. A lone line break therefore enables
// Save and still stores nothing.
TEST_F(CategoryEditorTest, TrimmingRulesOfTheName) {
    struct Case {
        const char* name;
        const char* typed;
        bool canSave;
        const char* stored; // null: Save does nothing
    };
    // Blanks inside a name are kept, and a zero-width space counts as a visible character, so a
    // name of nothing else is stored.
    const Case cases[] = {
        {"empty", "", false, nullptr},
        {"three spaces", "   ", false, nullptr},
        {"tabs and no-break spaces", "\t\u00A0\u3000\u2009", false, nullptr},
        {"spaces around a word", "  Travel  ", true, "Travel"},
        {"inner spaces stay", " Eating out ", true, "Eating out"},
        {"a line break alone leaves Save enabled but stores nothing", "\n", true, nullptr},
        {"line breaks and spaces", " \r\n\u2028\u2029\u0085 ", true, nullptr},
        {"line breaks around a word are trimmed on save", "\nFood\u2028", true, "Food"},
        {"vertical tab and form feed are line breaks", "\u000B\u000CPets\u000C", true, "Pets"},
        {"zero-width space is not white space", "\u200B", true, "\u200B"},
        {"any script, as typed", "  Ça va 中文 🙂\u0301 ", true, "Ça va 中文 🙂\u0301"},
    };
    for (const Case& c : cases) {
        m_app.reset({});
        const auto editor = open();
        QSignalSpy finished(editor.get(), &CategoryEditorViewModel::finished);
        editor->setName(q(c.typed));
        EXPECT_EQ(editor->canSave(), c.canSave) << c.name;
        // Cleared just before save, so the list below holds what save played and nothing from the
        // setup.
        m_app.clearHaptics();
        editor->save();
        if (c.stored) {
            ASSERT_EQ(context().categories().size(), 1u) << c.name;
            EXPECT_EQ(last()->name(), c.stored) << c.name;
            EXPECT_EQ(finished.count(), 1) << c.name;
            EXPECT_EQ(m_app.haptics(), QStringList{"success"}) << c.name;
        } else {
            // Save without a usable name does nothing at all: no record, no signal, no haptic, not
            // even an error.
            EXPECT_TRUE(context().categories().empty()) << c.name;
            EXPECT_EQ(finished.count(), 0) << c.name << ": the form stays open";
            EXPECT_TRUE(m_app.haptics().isEmpty()) << c.name;
        }
    }
}

// The form takes 40 user-perceived characters (an emoji with its joiners is one); a longer
// stored name, as a backup may bring, is shown whole and kept unless it is edited.
TEST_F(CategoryEditorTest, NamesAreCutAtFortyCharactersOnlyWhenTyped) {
    const QString family = q("👨‍👩‍👧"); // five code points, one character
    const auto editor = open();
    // 39 letters and two families make 41 characters, so the second family is dropped whole. The
    // kept name has 39 + 8 = 47 UTF-16 units, so a limit on QString::size would cut too early or
    // split the emoji.
    editor->setName(QString(39, QChar(0x0416)) + family + family);
    EXPECT_EQ(editor->name(), QString(39, QChar(0x0416)) + family);
    editor->save();
    EXPECT_EQ(QString::fromStdString(last()->name()), QString(39, QChar(0x0416)) + family);

    const std::string restored(10000, 'x');
    const QVariantMap huge = m_app.addCategory({{"name", q(restored.c_str())}, {"sortOrder", 5}});
    const auto edit = open(huge.value("id").toLongLong());
    EXPECT_EQ(edit->name().size(), 10000);
    // Changes something other than the name, so this save has work to do while the long name
    // passes through untouched.
    edit->chooseColor("#3B82F6");
    edit->save();
    EXPECT_EQ(category(huge.value("id").toLongLong())->name(), restored);
    // Now the name itself is edited: 10001 characters go in and the first 40 stay, since the limit
    // applies on setting and not on load.
    edit->setName(edit->name() + "y");
    EXPECT_EQ(edit->name(), QString(40, QLatin1Char('x')));
}

TEST_F(CategoryEditorTest, SortOrderOfANewCategory) {
    // Stands for the largest possible order, where adding one would overflow.
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<std::int64_t> existing;
        std::int64_t expected;
    };
    // A new category gets the highest existing order plus one, so gaps are not filled: 3, 40, 7
    // gives 41. With no categories it starts at 1, and with only negatives −5 gives −4. At the
    // largest value the order stays as it is.
    const Case cases[] = {
        {"no categories", {}, 1},
        {"0 to 7", {0, 1, 2, 3, 4, 5, 6, 7}, 8},
        {"gaps are kept", {3, 40, 7}, 41},
        {"only negatives", {-9, -5}, -4},
        {"the largest value cannot grow", {2, top}, top},
    };
    for (const Case& c : cases) {
        m_app.reset({});
        for (std::int64_t order : c.existing)
            m_app.addCategory({{"name", QStringLiteral("c%1").arg(order)}, {"sortOrder", qint64(order)}});
        const auto editor = open();
        editor->setName("New");
        editor->save();
        const auto& categories = context().categories();
        ASSERT_EQ(categories.size(), c.existing.size() + 1) << c.name;
        // In the last row the new category shares its order with an existing one, and it must
        // still come after it.
        EXPECT_EQ(categories.back()->name(), "New") << c.name << ": a new category comes last";
        EXPECT_EQ(categories.back()->sortOrder(), c.expected) << c.name;
        EXPECT_FALSE(categories.back()->localizationKey().has_value());
        EXPECT_EQ(categories.back()->createdAt().seconds, m_app.now()) << c.name;
    }
}

// A built-in category is stored under one name with a localization key and shown in the app's
// language. The typed text is compared with the shown name, not the stored one: if they match,
// name and key stay; otherwise the text becomes the name and the key is cleared.
TEST_F(CategoryEditorTest, RenameRules) {
    struct Case {
        const char* name;
        const char* language;
        const char* typed; // null: leave the field as it opened
        const char* storedName;
        std::optional<std::string> key;
    };
    // In Russian the shown name is "Еда", so typing the stored "Food" counts as a rename: the name
    // ends up the same but the key is gone.
    const Case cases[] = {
        {"untouched Russian name keeps the key", "ru", nullptr, "Food", std::string("Food")},
        {"retyped display name keeps the key", "ru", "Еда", "Food", std::string("Food")},
        {"spaces around the display name keep the key", "en", " Food ", "Food", std::string("Food")},
        {"a new name clears the key", "en", "Groceries", "Groceries", std::nullopt},
        {"the stored name in another language is a new name", "ru", "Food", "Food", std::nullopt},
        {"case counts", "en", "food", "food", std::nullopt},
    };
    for (const Case& c : cases) {
        m_app.reset({{"language", q(c.language)}});
        const QVariantMap food = m_app.addCategory({{"name", "Food"},
                                                    {"emoji", q("🍔")},
                                                    {"colorHex", "#F97316"},
                                                    {"sortOrder", 0},
                                                    {"localizationKey", "Food"}});
        const auto editor = open(food.value("id").toLongLong());
        ASSERT_TRUE(editor->isEditing());
        // Comparing with std::string looks at the characters; two const char pointers would be
        // compared by address.
        EXPECT_EQ(editor->title(), c.language == std::string("ru") ? q("Категория") : q("Category"));
        EXPECT_EQ(editor->name(), c.language == std::string("ru") ? q("Еда") : q("Food")) << c.name;
        if (c.typed)
            editor->setName(q(c.typed));
        editor->save();
        const CategoryRef record = category(food.value("id").toLongLong());
        EXPECT_EQ(record->name(), c.storedName) << c.name;
        EXPECT_EQ(record->localizationKey(), c.key) << c.name;
        // A rename must not move the category in the list or give it a new creation time.
        EXPECT_EQ(record->sortOrder(), 0) << c.name;
        EXPECT_EQ(record->createdAt().seconds, food.value("createdAt").toDouble()) << c.name;
    }
}

TEST_F(CategoryEditorTest, RenameComparesUnderCanonicalEquivalence) {
    // "Café" stored precomposed; the same name typed with a combining accent is no rename.
    const QVariantMap cafe = m_app.addCategory({{"name", q("Caf\u00E9")}, {"sortOrder", 0}});
    const auto editor = open(cafe.value("id").toLongLong());
    // Here the accent is a code point of its own after a plain e. The comparison treats both
    // spellings as equal, so the stored bytes stay precomposed.
    editor->setName(q("Cafe\u0301"));
    editor->save();
    EXPECT_EQ(category(cafe.value("id").toLongLong())->name(), "Caf\u00E9");
}

TEST_F(CategoryEditorTest, EmojiRules) {
    struct Case {
        const char* name;
        const char* typed;
        const char* stored;
        // Index in the suggestion list, or −1 when the text matches none of them.
        int highlighted;
    };
    // The emoji field is free text and is stored as typed, without trimming or a check that it is
    // an emoji. Only an empty field is replaced, and only on save.
    const Case cases[] = {
        {"cleared field stores the box", "", "📦", -1},
        {"two letters are kept", "ab", "ab", -1},
        {"a space is not trimmed", " ", " ", -1},
        {"a suggestion typed by hand is highlighted", "🌿", "🌿", 25},
        {"without its variation selector it is another text", "\u2615", "\u2615", -1},
    };
    for (const Case& c : cases) {
        m_app.reset({});
        const auto editor = open();
        editor->setName("Pets");
        editor->setEmoji(q(c.typed));
        // Read before save, so it reflects the typed text; the box put in for an empty field is
        // not involved.
        EXPECT_EQ(editor->selectedEmojiIndex(), c.highlighted) << c.name;
        editor->save();
        EXPECT_EQ(last()->emoji(), c.stored) << c.name;
    }
}

TEST_F(CategoryEditorTest, GridTapsPlaySelection) {
    const auto editor = open();
    editor->chooseEmoji(q("🎮"));
    editor->chooseColor("#EF4444");
    EXPECT_EQ(editor->selectedEmojiIndex(), 13);
    EXPECT_EQ(editor->selectedColorIndex(), 4);
    // Each tap on a grid plays its own haptic; nothing has been saved at this point.
    EXPECT_EQ(m_app.haptics(), (QStringList{"selection", "selection"}));
}

TEST_F(CategoryEditorTest, EditModeShowsTheRecordAndKeepsLowerCaseColour) {
    const QVariantMap other = m_app.addCategory({{"name", "Other"},
                                                 {"emoji", q("📦")},
                                                 {"colorHex", "#64748B"},
                                                 {"sortOrder", 7},
                                                 {"localizationKey", "Other"}});
    auto editor = open(other.value("id").toLongLong());
    EXPECT_EQ(editor->selectedEmojiIndex(), -1) << "📦 is not a suggestion";
    EXPECT_EQ(editor->selectedColorIndex(), 9);

    const QVariantMap restored =
        m_app.addCategory({{"name", "Fun"}, {"colorHex", "#f97316"}, {"sortOrder", 8}});
    editor = open(restored.value("id").toLongLong());
    EXPECT_EQ(editor->selectedColorIndex(), -1) << "the swatches compare the text exactly";
    editor->setEmoji(q("🎬"));
    editor->save();
    const CategoryRef record = category(restored.value("id").toLongLong());
    // The colour was not chosen again, so its text is written back as it was, even though no
    // swatch is highlighted for it.
    EXPECT_EQ(record->colorHex(), "#f97316");
    EXPECT_EQ(record->emoji(), "🎬");
    EXPECT_EQ(record->name(), "Fun");
}

TEST_F(CategoryEditorTest, InitialValuesAreTakenOnce) {
    const QVariantMap food = m_app.addCategory({{"name", "Food"}, {"sortOrder", 0}});
    const auto editor = open(food.value("id").toLongLong());
    // Changes the record behind the open form, which must go on showing the name it read on load.
    category(food.value("id").toLongLong())->setName("Changed elsewhere");
    EXPECT_EQ(editor->name(), "Food");
    editor->setCategoryId(0);
    EXPECT_TRUE(editor->isEditing()) << "the mode is fixed once the form is loaded";
}

TEST_F(CategoryEditorTest, CancelStoresNothing) {
    const QVariantMap food = m_app.addCategory({{"name", "Food"}, {"colorHex", "#F97316"}, {"sortOrder", 0}});
    const auto editor = open(food.value("id").toLongLong());
    QSignalSpy finished(editor.get(), &CategoryEditorViewModel::finished);
    editor->setName("Other name");
    editor->chooseColor("#3B82F6");
    // Choosing a colour has already played a haptic, so it is cleared to leave that of cancel
    // alone.
    m_app.clearHaptics();
    editor->cancel();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_app.haptics(), QStringList{"lightImpact"});
    const CategoryRef record = category(food.value("id").toLongLong());
    EXPECT_EQ(record->name(), "Food");
    EXPECT_EQ(record->colorHex(), "#F97316");
    // The edits lived in the form and never reached the record, so there is nothing in the context
    // to roll back.
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

TEST_F(CategoryEditorTest, DeleteKeepsTheExpensesUncategorised) {
    const QVariantMap food = m_app.addCategory({{"name", "Food"}, {"sortOrder", 0}});
    m_app.addExpense({{"amount", 4.5}, {"category", food.value("id")}});
    m_app.addExpense({{"amount", 2.0}, {"category", food.value("id")}});
    const auto editor = open(food.value("id").toLongLong());
    QSignalSpy finished(editor.get(), &CategoryEditorViewModel::finished);
    // An edit still in the form must neither hold up the deletion nor be stored by it.
    editor->setName("Unsaved edit");
    editor->deleteCategory();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_app.haptics(), QStringList{"warning"});
    EXPECT_TRUE(context().categories().empty());
    ASSERT_EQ(context().expenses().size(), 2u);
    // Deleting the category clears the link on its expenses and leaves the expenses in place.
    for (const ExpenseRef& expense : context().expenses())
        EXPECT_EQ(expense->category(), nullptr);
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

TEST_F(CategoryEditorTest, FailedSaveKeepsTheFormOpenAndStoresNothing) {
    const auto editor = open();
    QSignalSpy finished(editor.get(), &CategoryEditorViewModel::finished);
    editor->setName("Travel");
    // Refusal starts after the form is filled in, so the failure falls in the save itself.
    m_app.refuseWrites(true);
    editor->save();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(m_app.haptics(), QStringList{"error"});
    EXPECT_TRUE(editor->errorShown());
    EXPECT_TRUE(context().categories().empty()) << "the context is back to what is stored";
    EXPECT_FALSE(m_app.hasUnsavedChanges());

    // Once the store takes writes again the same form saves.
    editor->setErrorShown(false);
    m_app.refuseWrites(false);
    editor->save();
    // The spy has watched both attempts, so a count of 1 also confirms that the failed one did not
    // signal.
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(context().categories().size(), 1u);
    EXPECT_EQ(context().categories().front()->name(), "Travel");
}

TEST_F(CategoryEditorTest, ACategoryDeletedWhileOpenIsNotBroughtBack) {
    const QVariantMap food = m_app.addCategory({{"name", "Food"}, {"sortOrder", 0}});
    const auto editor = open(food.value("id").toLongLong());
    // The record goes while the form still holds its identity. The save that follows must find it
    // missing and not insert a new category under the typed name.
    context().remove(category(food.value("id").toLongLong()));
    context().save();
    editor->setName("Renamed");
    editor->save();
    EXPECT_TRUE(context().categories().empty());
}

} // namespace
} // namespace purslet
