#pragma once

#include "Models/Category.h"

#include "AppEnvironment.h"
#include "Views/Components/ErrorAlert.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace purslet {

class ModelContext;

// The form that creates a category (new mode, categoryId 0) or changes or deletes one (edit
// mode). The mode and the initial field values are taken once, when the form is created;
// edits live in the form until save(). The form closes itself by emitting `finished`.
class CategoryEditorViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // The category to edit; 0 (or an identity no category has) makes a new one.
    Q_PROPERTY(qint64 categoryId READ categoryId WRITE setCategoryId NOTIFY loaded)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY loaded)
    Q_PROPERTY(QString title READ title NOTIFY loaded)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString emoji READ emoji WRITE setEmoji NOTIFY emojiChanged)
    Q_PROPERTY(QString colorHex READ colorHex WRITE setColorHex NOTIFY colorHexChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameChanged)
    // The grid cell that matches `emoji` / the swatch that matches `colorHex`, or -1.
    Q_PROPERTY(int selectedEmojiIndex READ selectedEmojiIndex NOTIFY emojiChanged)
    Q_PROPERTY(int selectedColorIndex READ selectedColorIndex NOTIFY colorHexChanged)
    Q_PROPERTY(QStringList suggestedEmojis READ suggestedEmojiList CONSTANT)
    Q_PROPERTY(QStringList paletteColors READ paletteColorList CONSTANT)
    // "Monthly Budget": this month's budget of the category as typed, empty for none. A change
    // applies from this month on and is saved with the category.
    Q_PROPERTY(QString budgetText READ budgetText WRITE setBudgetText NOTIFY budgetTextChanged)
    // Why the typed budget was refused, empty when it was not.
    Q_PROPERTY(QString budgetProblem READ budgetProblem NOTIFY budgetProblemChanged)
    // The form's alert: the change could not be saved. Writing false closes it.
    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    // The 26 emoji the grid offers, in order (U+FE0F is part of some of them).
    static constexpr std::array<std::string_view, 26> suggestedEmojis{
        "🍔", "🍕", "☕️", "🛒",    "🚌",      "🚗", "⛽️", "🏠", "💡", "📱", "💊",    "🏥",       "🎬",
        "🎮", "🎧", "👕",      "🛍️", "✈️", "🎁", "📚",      "🍺", "💼", "🐶", "🧾", "🏋️", "🌿"};
    // Stored in place of an empty emoji.
    static constexpr std::string_view fallbackEmoji = "📦";
    // The longest name the form takes, in user-perceived characters.
    static constexpr qsizetype maximumNameLength = 40;

    explicit CategoryEditorViewModel(QObject* parent = nullptr);
    ~CategoryEditorViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);
    [[nodiscard]] qint64 categoryId() const { return m_categoryId; }
    // Only before the form is loaded; the mode is fixed afterwards.
    void setCategoryId(qint64 id);

    // Takes the mode and the initial values (run once, when the QML form is complete; C++
    // users call it after setting environment and categoryId). Later calls do nothing.
    void load();
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    [[nodiscard]] bool isEditing() const { return m_category != nullptr; }
    [[nodiscard]] const CategoryRef& category() const { return m_category; }
    [[nodiscard]] QString title() const;

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] QString emoji() const { return m_emoji; }
    // The custom-emoji field: any text, kept unchanged.
    void setEmoji(const QString& emoji);
    [[nodiscard]] QString colorHex() const { return m_colorHex; }
    void setColorHex(const QString& colorHex);

    // The name without tabs and space separators at its ends is not empty.
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] int selectedEmojiIndex() const;
    [[nodiscard]] int selectedColorIndex() const;
    [[nodiscard]] static QStringList suggestedEmojiList();
    [[nodiscard]] static QStringList paletteColorList();

    [[nodiscard]] QString budgetText() const { return m_budgetText; }
    void setBudgetText(const QString& text);
    [[nodiscard]] QString budgetProblem() const { return m_budgetProblem; }

    [[nodiscard]] bool errorShown() const { return m_error.shown(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_error.message(); }

    // A grid cell or a swatch was tapped: selection haptic, then the value.
    Q_INVOKABLE void chooseEmoji(const QString& emoji);
    Q_INVOKABLE void chooseColor(const QString& colorHex);
    // Light impact, then close; nothing is stored.
    Q_INVOKABLE void cancel();
    // Stores the form and closes; a name that trims to nothing does nothing at all. A change that
    // cannot be saved is dropped from the store, and the form stays open with the alert.
    Q_INVOKABLE void save();
    // Edit mode: warning haptic, delete the category (its expenses stay), close; a deletion that
    // cannot be saved leaves the category as it is and the form open with the alert.
    Q_INVOKABLE void deleteCategory();

    // The trimming rules: white space is the tab and the space separators (Zs); save() also
    // trims the line breaks U+000A-U+000D, U+0085, U+2028 and U+2029.
    [[nodiscard]] static QString trimmedWhiteSpace(const QString& text);
    [[nodiscard]] static QString trimmedWhiteSpaceAndLineBreaks(const QString& text);
    // The sortOrder of a new category: one more than the largest in the list, 1 when empty,
    // the largest itself when it is already the largest 64-bit value (it still sorts last).
    [[nodiscard]] static std::int64_t nextSortOrder(const std::vector<CategoryRef>& categories);

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void environmentChanged();
    void loaded();
    void nameChanged();
    void emojiChanged();
    void colorHexChanged();
    void errorChanged();
    void budgetTextChanged();
    void budgetProblemChanged();
    // The form is done (saved, cancelled or deleted); the presenter closes it.
    void finished();

  private:
    void play(HapticKind kind) const;
    // Saves the change just made; false (with the alert shown) when it could not be saved.
    bool saveChange();
    // Saves the change just made with the category's budget set (an amount) or ended (none).
    bool saveChangeWithBudget(PersistentID category, std::optional<std::int64_t> budgetCents);
    [[nodiscard]] ModelContext* context() const;

    QPointer<AppEnvironment> m_environment;
    qint64 m_categoryId = 0;
    bool m_loaded = false;
    bool m_complete = false;
    CategoryRef m_category;
    QString m_name;
    QString m_emoji;
    QString m_colorHex;
    QString m_budgetText;
    QString m_budgetProblem;
    ErrorAlert m_error;
};

} // namespace purslet
