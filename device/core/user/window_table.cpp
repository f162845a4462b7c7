// The table of windows behind HWND values.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "kernel/handle_table.h"
#include "window_manager.h"

namespace device::user {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevel;
    std::thread::id inputThread;
    bool inputThreadSet = false;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

std::shared_ptr<Window> CreateWindowObject(const WindowCreation& creation) {
    auto window = std::make_shared<Window>();
    static_cast<WindowCreation&>(*window) = creation;
    window->handle = NewHandleValue();
    window->style = creation.style & ~WS_VISIBLE;
    window->enabled = (creation.style & WS_DISABLED) == 0;
    window->thread = std::this_thread::get_id();
    // A child is visible from the start when its style says so; top-level windows are shown
    // by ShowWindow only, so that the presenter sees each showing.
    window->visible = creation.parent != 0 && (creation.style & WS_VISIBLE) != 0;
    if (window->visible) window->style |= WS_VISIBLE;
    Table& table = TheTable();
    {
        std::lock_guard lock(table.mutex);
        if (!table.inputThreadSet) {
            table.inputThread = window->thread;
            table.inputThreadSet = true;
        }
        table.windows.emplace(window->handle, window);
        if (creation.parent == 0) table.topLevel.push_back(window->handle);
    }
    if (creation.parent != 0) {
        if (auto parent = FindWindowObject(creation.parent)) {
            parent->children.push_back(window->handle);
        }
    }
    WindowState state;
    QueryWindow(window->handle, &state);
    CurrentPresenter().WindowCreated(state);
    return window;
}

std::shared_ptr<Window> FindWindowObject(HWND window) {
    if (window == 0) return nullptr;
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = table.windows.find(window);
    return found == table.windows.end() ? nullptr : found->second;
}

Result<std::shared_ptr<Window>> WindowOf(HWND handle) {
    if (auto window = FindWindowObject(handle)) return window;
    return Failure(ERROR_INVALID_WINDOW_HANDLE);
}

void RemoveWindowObject(HWND window) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    table.windows.erase(window);
    auto& top = table.topLevel;
    top.erase(std::remove(top.begin(), top.end(), window), top.end());
}

std::vector<HWND> TopLevelWindows() {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    return table.topLevel;
}

bool IsInputThread() {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    return !table.inputThreadSet || table.inputThread == std::this_thread::get_id();
}

bool QueryWindow(HWND handle, WindowState* state) {
    auto window = FindWindowObject(handle);
    if (!window || state == nullptr) return false;
    state->window = window->handle;
    state->parent = window->parent;
    state->owner = window->owner;
    state->kind = window->kind;
    state->style = window->style;
    state->exStyle = window->exStyle;
    state->id = window->id;
    state->rect = window->rect;
    state->text = window->text;
    state->visible = window->visible;
    state->enabled = window->enabled;
    state->font = window->font;
    return true;
}

std::vector<HWND> ChildWindows(HWND handle) {
    auto window = FindWindowObject(handle);
    return window ? window->children : std::vector<HWND>{};
}

}  // namespace device::user
