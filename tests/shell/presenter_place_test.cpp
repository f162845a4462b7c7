// The places a presenter module installs into: the first module presenter keeps its place for
// the run, may step aside and come back, and no other takes it (no swap).
#include <gtest/gtest.h>

#include "user/presenter.h"
#include "user/presenter_services.h"

namespace {

device::user::Presenter Named(const char* name) {
    device::user::Presenter presenter;
    presenter.name = name;
    return presenter;
}

TEST(PresenterPlace, TheWindowPresenterIsInstalledOnceAndNotSwapped) {
    const device::user::PresenterServices& core = device::user::CorePresenterServices();
    static const device::user::Presenter first = Named("first");
    static const device::user::Presenter second = Named("second");
    ASSERT_TRUE(core.InstallPresenter(&first));
    EXPECT_FALSE(core.InstallPresenter(&second));
    EXPECT_FALSE(core.InstallPresenter(nullptr));
    EXPECT_EQ(&core.CurrentPresenter(), &first);
    EXPECT_TRUE(core.InstallPresenter(&first));
    device::user::SetPresenter(nullptr);
}

TEST(PresenterPlace, TheTrayPresenterMayStepAsideButNoOtherTakesItsPlace) {
    const device::user::PresenterServices& core = device::user::CorePresenterServices();
    static const device::user::Presenter window = Named("window");
    static const device::user::Presenter tray = Named("tray");
    static const device::user::Presenter other = Named("other");
    device::user::SetPresenter(&window);
    ASSERT_TRUE(core.InstallTrayPresenter(&tray));
    EXPECT_EQ(&core.TrayPresenter(), &tray);
    // The watcher went away: the icons go back to the window presenter.
    ASSERT_TRUE(core.InstallTrayPresenter(nullptr));
    EXPECT_EQ(&core.TrayPresenter(), &window);
    EXPECT_FALSE(core.InstallTrayPresenter(&other));
    EXPECT_EQ(&core.TrayPresenter(), &window);
    EXPECT_TRUE(core.InstallTrayPresenter(&tray));
    EXPECT_EQ(&core.TrayPresenter(), &tray);
    device::user::SetTrayPresenter(nullptr);
    device::user::SetPresenter(nullptr);
}

}  // namespace
