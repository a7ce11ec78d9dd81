#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/Scheduler.h"
#include "Store/ModelContainer.h"
#include "Store/SeedData.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"
#include "Views/Import/ImportViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace purslet {
namespace {

template <typename Condition> bool processEventsUntil(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// The import screen on a store file: its commit is written by a worker and adopted here.
class ImportCommitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        m_container = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        seedIfNeeded(m_container->mainContext());
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, {}, true});
    }
    void TearDown() override {
        m_environment.reset();
        m_container.reset();
        UserSettings::setStandard(nullptr);
    }
    std::set<std::string> notes() const {
        std::set<std::string> result;
        for (const auto& e : m_container->mainContext().expenses())
            result.insert(std::string(e->note()));
        return result;
    }

    QTemporaryDir m_directory;
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
};

TEST_F(ImportCommitTest, AnImportOnDiskIsWrittenElsewhereListedAndUndone) {
    const QString path = m_directory.path() + QStringLiteral("/bank.csv");
    std::string csv = "Date,Amount,Category,Note\n";
    for (int i = 0; i < 300; ++i)
        csv += "2024-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "," +
               std::to_string(i + 1) + ".25,Books,row " + std::to_string(i) + "\n";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(csv.data(), qint64(csv.size()));
    }
    ImportViewModel vm;
    vm.setEnvironment(m_environment.get());
    vm.openFile(path);
    ASSERT_TRUE(processEventsUntil([&] { return vm.phase() == ImportViewModel::Phase::Ready; }))
        << vm.errorMessage().toStdString();
    ASSERT_EQ(vm.toImport(), 300);
    const std::size_t categories = m_container->mainContext().categories().size();

    std::vector<double> progress;
    QObject::connect(&vm, &ImportViewModel::progressChanged, [&] { progress.push_back(vm.progress()); });
    vm.confirm();
    EXPECT_EQ(vm.phase(), ImportViewModel::Phase::Importing);
    EXPECT_TRUE(m_container->mainContext().expenses().empty()) << "nothing is taken in before the worker commits";
    ASSERT_TRUE(processEventsUntil([&] { return vm.phase() != ImportViewModel::Phase::Importing; }));
    ASSERT_EQ(vm.phase(), ImportViewModel::Phase::Imported) << vm.errorMessage().toStdString();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(vm.bannerText(), QStringLiteral("Imported 300 expenses"));
    EXPECT_EQ(m_container->mainContext().expenses().size(), 300u);
    EXPECT_TRUE(notes().count("row 0") && notes().count("row 299"));
    EXPECT_EQ(m_container->mainContext().categories().size(), categories + 1) << "Books is made";
    EXPECT_FALSE(m_container->mainContext().writesLeased());

    // Stored in the file, not only in the context.
    {
        auto reopened = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        EXPECT_EQ(reopened->mainContext().expenseCount(), 300u);
    }

    vm.undo();
    EXPECT_TRUE(m_container->mainContext().expenses().empty());
    EXPECT_EQ(m_container->mainContext().categories().size(), categories);
    auto reopened = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
    EXPECT_EQ(reopened->mainContext().expenseCount(), 0u);
}

} // namespace
} // namespace purslet
