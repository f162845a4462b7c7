// Per-thread message queues: posting, sending, retrieval, dispatch, and the input sources
// the window-owning thread's loop polls.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "kernel/unique_fd.h"
#include "support/trace.h"
#include "win_kernel.h"
#include "window_manager.h"

namespace device::user {
namespace {

struct QueuedMessage {
    MSG msg{};
    char16_t character = 0;
};

struct Queue {
    std::mutex mutex;
    std::deque<QueuedMessage> messages;
    bool quitPosted = false;
    int exitCode = 0;
    UniqueFd wakeFd;  // an eventfd counted up by every post
};

struct Queues {
    std::mutex mutex;
    std::map<std::thread::id, std::shared_ptr<Queue>> byThread;
};

// Never destroyed: a thread of the program may still post while the process ends, and a wake-up
// counter closed by then could have its number taken by the next file opened.
Queues& TheQueues() {
    static Queues& queues = *new Queues;
    return queues;
}

std::shared_ptr<Queue> QueueOf(std::thread::id thread) {
    Queues& queues = TheQueues();
    std::lock_guard lock(queues.mutex);
    auto& queue = queues.byThread[thread];
    if (!queue) {
        queue = std::make_shared<Queue>();
        queue->wakeFd = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    return queue;
}

Queue& OwnQueue() {
    thread_local std::shared_ptr<Queue> own = QueueOf(std::this_thread::get_id());
    return *own;
}

void Wake(Queue& queue) {
    std::uint64_t one = 1;
    ssize_t written = write(queue.wakeFd.get(), &one, sizeof one);
    (void)written;  // the counter only saturates, and then a wake-up is pending anyway
}

void Post(Queue& queue, const QueuedMessage& message) {
    {
        std::lock_guard lock(queue.mutex);
        queue.messages.push_back(message);
    }
    Wake(queue);
}

struct InputSource {
    int fd;
    void (*ready)(void*);
    void* context;
};

std::mutex sourcesMutex;
std::vector<InputSource> sources;

// The key-down most recently retrieved on this thread and the character it produces.
thread_local MSG lastKeyMessage{};
thread_local char16_t lastKeyCharacter = 0;

// The keyboard state as of the key messages this thread has retrieved, as GetKeyState
// reports it: a key counts as held from its key-down until its key-up is taken from the queue.
thread_local bool keysHeld[256]{};

void NoteKeyState(const MSG& msg) {
    if (msg.wParam > 0xFF) return;
    keysHeld[msg.wParam] = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != 0 && msg.hwnd != window && !IsChild(window, msg.hwnd)) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool Take(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    Queue& queue = OwnQueue();
    std::lock_guard lock(queue.mutex);
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (!Matches(it->msg, window, filterMin, filterMax)) continue;
        *msg = it->msg;
        if (remove && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
            lastKeyMessage = it->msg;
            lastKeyCharacter = it->character;
        }
        if (remove) {
            if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP) NoteKeyState(*msg);
            queue.messages.erase(it);
        }
        return true;
    }
    bool quitWanted =
        (filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
    if (queue.quitPosted && quitWanted) {
        *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(queue.exitCode), 0, GetTickCount(), {}};
        if (remove) queue.quitPosted = false;
        return true;
    }
    return false;
}

}  // namespace

Result<void> PostKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            char16_t character) {
    std::shared_ptr<Window> target = DEVICE_TRY(WindowOf(window));
    QueuedMessage queued;
    queued.msg = MSG{window, message, wParam, lParam, GetTickCount(), {}};
    GetCursorPos(&queued.msg.pt);
    queued.character = character;
    Post(*QueueOf(target->thread), queued);
    return {};
}

void WaitForInput(int timeoutMs) {
    Queue& queue = OwnQueue();
    std::vector<pollfd> fds{pollfd{queue.wakeFd.get(), POLLIN, 0}};
    const Presenter& presenter = CurrentPresenter();
    bool inputThread = IsInputThread();
    int presenterFd = inputThread ? presenter.InputFd() : -1;
    if (presenterFd >= 0) fds.push_back(pollfd{presenterFd, POLLIN, 0});
    std::vector<InputSource> polled;
    if (inputThread) {
        std::lock_guard lock(sourcesMutex);
        polled = sources;
    }
    for (const InputSource& source : polled) fds.push_back(pollfd{source.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    std::uint64_t count = 0;
    if (fds[0].revents != 0) {
        ssize_t got = read(queue.wakeFd.get(), &count, sizeof count);
        (void)got;  // nothing to read means another waiter took the count first
    }
    std::size_t next = 1;
    if (presenterFd >= 0) {
        if (fds[next].revents != 0) presenter.ProcessInput();
        ++next;
    }
    for (const InputSource& source : polled) {
        if (fds[next++].revents != 0) source.ready(source.context);
    }
}

void AddInputSource(int fd, void (*ready)(void* context), void* context) {
    std::lock_guard lock(sourcesMutex);
    sources.push_back(InputSource{fd, ready, context});
}

void RemoveInputSource(int fd) {
    std::lock_guard lock(sourcesMutex);
    std::erase_if(sources, [fd](const InputSource& s) { return s.fd == fd; });
}

}  // namespace device::user

using namespace device::user;

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    while (!Take(msg, window, filterMin, filterMax, true)) WaitForInput(-1);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool remove = (removeMessage & PM_REMOVE) != 0;
    if (Take(msg, window, filterMin, filterMax, remove)) return TRUE;
    WaitForInput(0);
    return Take(msg, window, filterMin, filterMax, remove) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == 0) {
        QueuedMessage queued;
        queued.msg = MSG{0, message, wParam, lParam, GetTickCount(), {}};
        Post(OwnQueue(), queued);
        return TRUE;
    }
    device::Result<void> posted = PostKeyMessage(window, message, wParam, lParam, 0);
    if (!posted) {
        device::SetLastErrorFrom(posted);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = WindowOf(window);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const std::shared_ptr<Window>& target = found.value();
    if (target->thread != std::this_thread::get_id()) {
        // Windows are only ever worked on by their own thread here; another thread posts.
        device::Trace("user", "message 0x%x sent to window 0x%x of another thread refused", message,
                      window);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (target->proc == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return target->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    Queue& queue = OwnQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.quitPosted = true;
        queue.exitCode = exitCode;
    }
    Wake(queue);
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    const MSG& last = lastKeyMessage;
    if (last.hwnd != msg->hwnd || last.message != msg->message || last.wParam != msg->wParam ||
        last.lParam != msg->lParam || lastKeyCharacter == 0) {
        return FALSE;
    }
    UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    PostMessageW(msg->hwnd, charMessage, lastKeyCharacter, msg->lParam);
    lastKeyCharacter = 0;
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == 0) return 0;
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    return keysHeld[virtualKey] ? static_cast<SHORT>(-128) : SHORT{0};
}
