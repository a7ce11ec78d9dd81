#pragma once

#include "AppEnvironment.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Platform/Scheduler.h"
#include "Store/ModelContainer.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace purslet {

// The app's environment on a store file in a folder of its own, in Berlin's time, in English,
// launched and relaunched at moments the test chooses (the clock and the scheduler are its own).
class StoreEnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setTimeZoneForTesting("Europe/Berlin");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "en");
        Clock::setOverride([this] { return m_now; });
    }
    void TearDown() override {
        m_environment.reset();
        m_container.reset();
        Clock::clearOverride();
        UserSettings::setStandard(nullptr);
    }
    // A launch at `now` (the one before ends first); `onDisk`: the store is the app's own file,
    // else the app runs as on temporary data.
    void launch(Date now, bool onDisk = true) {
        m_now = now;
        m_environment.reset();
        m_container.reset();
        m_container = ModelContainer::open((m_directory.path() + QStringLiteral("/store.sqlite")).toStdString());
        m_environment = std::make_unique<AppEnvironment>(AppEnvironment::Services{
            &m_container->mainContext(), &m_settings, &m_language, &m_scheduler, {}, {}, {}, onDisk});
    }
    void advance(double seconds) {
        m_now = m_now + seconds;
        m_scheduler.advance(int(seconds * 1000));
    }
    std::size_t expenses() { return m_container->mainContext().expenseCount(); }

    QTemporaryDir m_directory;
    UserSettings m_settings{(m_directory.path() + QStringLiteral("/settings.json")).toStdString()};
    LanguageStore m_language{m_settings, {}};
    ManualScheduler m_scheduler;
    Date m_now;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<AppEnvironment> m_environment;
};

} // namespace purslet
