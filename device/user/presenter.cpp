// The installed presenter, and the null presenter used when none is installed.
#include "presenter.h"

#include <atomic>

namespace device::user {
namespace {

const Presenter kNullPresenter{};
std::atomic<const Presenter*> installed{&kNullPresenter};
std::atomic<const Presenter*> trayPresenter{nullptr};

}  // namespace

void SetPresenter(const Presenter* presenter) {
    installed.store(presenter != nullptr ? presenter : &kNullPresenter);
}

const Presenter& CurrentPresenter() { return *installed.load(); }

void SetTrayPresenter(const Presenter* presenter) { trayPresenter.store(presenter); }

const Presenter& TrayPresenter() {
    const Presenter* tray = trayPresenter.load();
    return tray != nullptr ? *tray : CurrentPresenter();
}

}  // namespace device::user
