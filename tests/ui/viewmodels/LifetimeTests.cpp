#include "Views/AddExpense/AddExpenseViewModel.h"
#include "Views/Analysis/AnalysisViewModel.h"
#include "Views/Expenses/ExpensesViewModel.h"
#include "Views/Settings/SettingsViewModel.h"

#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Models/Expense.h"
#include "Platform/Scheduler.h"
#include "Store/ModelContainer.h"
#include "Support/UserSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace purslet {
namespace {

// Screens are torn down in whatever order QML destroys them: the environment may go before a
// view model that observes the store through it, and the store may change afterwards. Under
// AddressSanitizer a view model left subscribed would be called after it was freed.
template <class ViewModel> void destroyEnvironmentThenViewModelThenSave() {
    QTemporaryDir directory;
    UserSettings settings((directory.path() + QStringLiteral("/settings.json")).toStdString());
    auto container = ModelContainer::openInMemory();
    LanguageStore language(settings, {});
    ManualScheduler scheduler;
    auto environment = std::make_unique<AppEnvironment>(
        AppEnvironment::Services{&container->mainContext(), &settings, &language, &scheduler, {}, {}, {}});
    auto model = std::make_unique<ViewModel>();
    model->setEnvironment(environment.get());

    environment.reset();
    model.reset();

    auto& context = container->mainContext();
    context.insert(makeExpense(1.0, Date(1'700'000'000.0), "after", nullptr, Date(1'700'000'000.0)));
    EXPECT_FALSE(context.trySave().has_value());
}

TEST(ViewModelLifetimeTest, EnvironmentDestroyedBeforeTheViewModelThenASave) {
    destroyEnvironmentThenViewModelThenSave<ExpensesViewModel>();
    destroyEnvironmentThenViewModelThenSave<AddExpenseViewModel>();
    destroyEnvironmentThenViewModelThenSave<AnalysisViewModel>();
    destroyEnvironmentThenViewModelThenSave<SettingsViewModel>();
}

} // namespace
} // namespace purslet
