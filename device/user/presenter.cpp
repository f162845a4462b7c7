// The installed presenter, and the null presenter used when none is installed.
#include "presenter.h"

#include <atomic>

namespace device::user {
namespace {

const Presenter kNullPresenter{};
std::atomic<const Presenter*> installed{&kNullPresenter};

}  // namespace

void SetPresenter(const Presenter* presenter) {
    installed.store(presenter != nullptr ? presenter : &kNullPresenter);
}

const Presenter& CurrentPresenter() { return *installed.load(); }

}  // namespace device::user
