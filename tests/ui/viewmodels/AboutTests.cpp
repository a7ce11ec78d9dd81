#include "Views/Root/AboutViewModel.h"

#include "harness/TestApp.h"
#include "viewmodels/UrlRecorder.h"

#include <QDesktopServices>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace purslet {
namespace {

// The data folder is the store's folder, and "Open Data Folder" hands that folder to the file
// manager; without an environment there is nothing to open and nothing is handed over.
TEST(AboutViewModelTest, OpensTheStoresFolder) {
    TestApp app;
    app.reset({});
    AboutViewModel about;
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");

    EXPECT_FALSE(about.openDataFolder());
    EXPECT_TRUE(recorder.opened.isEmpty());

    about.setEnvironment(app.environment());
    EXPECT_EQ(about.dataFolder(), app.temporaryPath());
    EXPECT_TRUE(about.openDataFolder());
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl::fromLocalFile(app.temporaryPath()));
    EXPECT_EQ(about.openError(), "");
    EXPECT_FALSE(about.version().isEmpty());
}

} // namespace
} // namespace purslet
