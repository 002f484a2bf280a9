#include "console.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "attributes.h"
#include "handles.h"
#include "platform/platform.h"
#include "text.h"

namespace platform {

namespace {

constexpr int esc = 27;

// The console as prepare_console found it, written once. The handlers, on threads of their own, read the
// saved values only after console_out, which is set after them.
DWORD saved_mode = 0;
UINT saved_code_page = 0;
WORD saved_attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;  // the cells' colors
std::atomic<HANDLE> console_out{INVALID_HANDLE_VALUE};                        // standard output, when it is a console
std::atomic<bool> handlers_set{false};
std::atomic<bool> prepared{false};
std::atomic<bool> restored{false};
bool attributes_only = false;  // the tests' choice (forget_console)
// Set when the console shows escape sequences as text: the program's are carried out on its attributes.
std::optional<detail::AttributeConsole> attribute_console;

// One writer to the console at a time, the program or a handler; a handler that gives the console
// back holds it, so that nothing the program writes comes after.
std::recursive_timed_mutex console_writing;
// A write the console keeps waiting (its output held) is not waited for longer: the console is given
// back all the same.
constexpr std::chrono::milliseconds handler_wait{100};

// What a Ctrl+C at the prompt writes before the process goes: the colors given back. Set only while
// read_key waits.
std::atomic<const std::string_view*> restore_at_key{nullptr};
// What a Ctrl+C anywhere else writes (write_on_interrupt).
std::atomic<const std::string_view*> restore_at_interrupt{nullptr};

// Writes all bytes as they are; 0, or the system's error.
DWORD write_file(HANDLE out, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A console takes at most some tens of kilobytes at once.
        const auto chunk = static_cast<DWORD>(bytes.size() < 32768 ? bytes.size() : 32768);
        DWORD n = 0;
        if (!::WriteFile(out, bytes.data(), chunk, &n, nullptr))
            return ::GetLastError();
        if (n == 0)  // nothing taken and no error: it would go on so for ever
            return ERROR_WRITE_FAULT;
        bytes.remove_prefix(n);
    }
    return 0;
}

// Writes to the console prepare_console set up, with console_writing held; 0, or the system's error.
DWORD write_console(HANDLE out, std::string_view bytes)
{
    if (restored)
        return 0;  // given back: nothing more is drawn on it
    if (attribute_console)
        return detail::write_attributed(*attribute_console, bytes) ? 0 : ::GetLastError();
    // A line feed does not go back to the row's start (DISABLE_NEWLINE_AUTO_RETURN): each is CR LF, as a
    // terminal's line discipline makes it.
    char crlf[8192];
    std::size_t used = 0;
    for (const char c : bytes) {
        if (used + 2 > sizeof crlf) {
            if (const DWORD error = write_file(out, {crlf, used}))
                return error;
            used = 0;
        }
        if (c == '\n')
            crlf[used++] = '\r';
        crlf[used++] = c;
    }
    return write_file(out, {crlf, used});
}

// Mode, code page and colors as prepare_console found them, once.
void give_back()
{
    const HANDLE out = console_out.load();
    if (out == INVALID_HANDLE_VALUE || restored.exchange(true))
        return;
    if (attribute_console)
        ::SetConsoleTextAttribute(out, attribute_console->original);
    ::SetConsoleMode(out, saved_mode);
    if (saved_code_page != 0)
        ::SetConsoleOutputCP(saved_code_page);
}

BOOL WINAPI on_control(DWORD)
{
    // Once only, the prompt's bytes before the others: a second event finds nothing left to write.
    const std::string_view* at_key = restore_at_key.exchange(nullptr);
    const std::string_view* at_interrupt = restore_at_interrupt.exchange(nullptr);
    // Only with the console free within handler_wait: the program's write under way ends first, but
    // it may be one the console holds (its output paused, QuickEdit selecting), and a write here
    // would wait behind it for ever. Then nothing is written, and the colors go back as the console's
    // attributes.
    std::unique_lock lock{console_writing, std::defer_lock};
    const bool alone = lock.try_lock_for(handler_wait);
    if (const std::string_view* bytes = at_key != nullptr ? at_key : at_interrupt;
        alone && bytes != nullptr && !bytes->empty()) {
        const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (out != console_out.load()) {
            write_file(out, *bytes);
        } else {
            if (attribute_console)  // the program's own bytes, from a sequence of their own
                attribute_console->unfinished.clear();
            write_console(out, *bytes);
        }
    }
    if (const HANDLE out = console_out.load(); !alone && out != INVALID_HANDLE_VALUE && !attribute_console)
        ::SetConsoleTextAttribute(out, saved_attributes);
    give_back();
    return FALSE;  // the next handler, in the end the system's, ends the process as it would have
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*)
{
    detail::restore_console();
    return EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void on_terminate()
{
    detail::restore_console();
    std::abort();
}

bool modifier(WORD vk)
{
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

}  // namespace

ScreenSize screen_size()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return {};
    // The rows of the window onto the buffer, which may be thousands of rows long; the columns of the
    // buffer, where the console wraps a line, however narrow the window is.
    return {info.dwSize.X, info.srWindow.Bottom - info.srWindow.Top + 1};
}

bool output_is_terminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void write_on_interrupt(std::string_view bytes)
{
    // A copy the handler may read even as this call returns; the bytes themselves stay valid.
    static std::string_view interrupt_bytes;
    restore_at_interrupt = nullptr;
    if (bytes.empty())
        return;
    detail::prepare_console();  // so that the handler that writes them is in place
    interrupt_bytes = bytes;
    restore_at_interrupt = &interrupt_bytes;
}

// A console program is not stopped and continued, so the prompt is never drawn again; keys typed
// ahead stay, as the console's own programs keep them.
// The console keeps what was typed in its queue, which no wait here empties: typed_ahead changes
// nothing.
int read_key(std::string_view restore, std::string_view, bool)
{
    // The console's own input, whatever standard input is; without a console there is no key.
    const detail::Handle in{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr)};
    DWORD mode = 0;
    if (!in || !::GetConsoleMode(in.get(), &mode))
        return no_key;
    detail::prepare_console();  // so that the handler that writes restore is in place
    // Keys as key events, Ctrl+C as the signal: a parent that left virtual-terminal input on would
    // send an arrow as ESC [ ..., taken for ESC. The mode goes back as it was.
    ::SetConsoleMode(in.get(), (mode | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_INPUT));
    struct ModeBack {
        HANDLE in;
        DWORD mode;
        ~ModeBack() { ::SetConsoleMode(in, mode); }
    } const mode_back{in.get(), mode};
    // A copy the handler may read even as this call returns; the bytes themselves stay valid.
    static std::string_view restore_bytes;
    restore_bytes = restore;
    restore_at_key = &restore_bytes;
    int key = no_key;
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!::ReadConsoleInputW(in.get(), &record, 1, &count))
            break;
        if (count == 1)
            if (const std::optional<int> k = detail::key_of(record)) {
                key = *k;
                break;
            }
    }
    restore_at_key = nullptr;
    return key;
}

namespace detail {

struct KeyWatchState {
    Handle in;
    Handle woken;  // an event: set, it ends every wait of next()
    std::string_view restore;
};

}  // namespace detail

// Ctrl+C stays the console's: its handler runs on a thread of its own, so it ends the run at once
// whatever the program waits for; next() never gives key_interrupt here. The console keeps keys in
// its queue whatever its mode, so the watch changes no mode.
KeyWatch::KeyWatch(std::string_view restore)
{
    auto state = std::make_unique<detail::KeyWatchState>();
    state->in = detail::Handle{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)};
    DWORD mode = 0;
    if (!state->in || !::GetConsoleMode(state->in.get(), &mode))
        return;
    state->woken = detail::Handle{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!state->woken)
        return;
    detail::prepare_console();
    state->restore = restore;
    restore_at_key = &state->restore;
    state_ = std::move(state);
}

KeyWatch::~KeyWatch()
{
    if (state_)
        restore_at_key = nullptr;
}

int KeyWatch::next(int timeout_ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const HANDLE waits[] = {state_->woken.get(), state_->in.get()};
        const DWORD r =
            ::WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(std::max<long long>(left.count(), 0)));
        if (r != WAIT_OBJECT_0 + 1)
            return r == WAIT_FAILED ? no_key : no_key_yet;
        INPUT_RECORD record;
        DWORD count = 0;
        if (!::ReadConsoleInputW(state_->in.get(), &record, 1, &count))
            return no_key;
        if (count == 1)
            if (const std::optional<int> k = detail::key_of(record); k && *k != key_resize)
                return *k;
    }
}

void KeyWatch::wake() { ::SetEvent(state_->woken.get()); }

void KeyWatch::take_interrupt_key() {}

void exit_now(int status)
{
    detail::restore_console();
    // Not ExitProcess: it would wait for the threads held in a share's queries to reach the loader.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

void end_interrupted() { exit_now(static_cast<int>(STATUS_CONTROL_C_EXIT)); }

namespace detail {

std::optional<int> key_of(const INPUT_RECORD& record)
{
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT)
        return key_resize;
    if (record.EventType != KEY_EVENT)
        return std::nullopt;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    if (!k.bKeyDown || modifier(k.wVirtualKeyCode))
        return std::nullopt;
    // Some consoles (Wine's among them) give ESC no character: its key code says it.
    if (k.wVirtualKeyCode == VK_ESCAPE)
        return esc;
    switch (k.wVirtualKeyCode) {  // the keys the pager tells apart
    case VK_PRIOR:
        return key_page_up;
    case VK_NEXT:
        return key_page_down;
    case VK_HOME:
        return key_home;
    case VK_END:
        return key_end;
    default:
        break;
    }
    const wchar_t c = k.uChar.UnicodeChar;
    if (c == 0)
        return 0;  // a key without a character (an arrow, F1): as a terminal's sequence
    return static_cast<unsigned char>(cp850_of(static_cast<char32_t>(c)));
}

DWORD write_stdout(std::string_view bytes)
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out != console_out.load())
        return write_file(out, bytes);
    const std::lock_guard lock{console_writing};
    return write_console(out, bytes);
}

void prepare_console()
{
    if (prepared.exchange(true))
        return;
    // The handlers first: a Ctrl+C at the prompt gives the colors back even when the output is no
    // console.
    if (!handlers_set.exchange(true)) {
        ::SetConsoleCtrlHandler(on_control, TRUE);
        ::SetUnhandledExceptionFilter(on_crash);
        std::set_terminate(on_terminate);
    }
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !::GetConsoleMode(out, &mode))
        return;
    saved_mode = mode;
    saved_code_page = ::GetConsoleOutputCP();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(out, &info))
        info.wAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    saved_attributes = info.wAttributes;
    ::SetConsoleOutputCP(output_code_page);
    // Lines wrap, as the pages count them; one as wide as the buffer stays on its row until more comes
    // (DISABLE_NEWLINE_AUTO_RETURN), as on a terminal.
    const DWORD plain = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    constexpr DWORD escapes = ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
    DWORD now = 0;
    // A console that knows no escape sequences refuses the mode, or keeps its own.
    if (!attributes_only && ::SetConsoleMode(out, plain | escapes) && ::GetConsoleMode(out, &now) &&
        (now & escapes) == escapes) {
        attribute_console.reset();
    } else {
        ::SetConsoleMode(out, plain & ~escapes);
        attribute_console.emplace();
        attribute_console->out = out;
        attribute_console->original = attribute_console->colors = info.wAttributes;
    }
    console_out = out;
}

void restore_console()
{
    // A write of the program's under way ends first (on this thread, when it is the one that crashed).
    std::unique_lock lock{console_writing, std::defer_lock};
    (void)lock.try_lock_for(handler_wait);
    give_back();
}

void forget_console(bool attributes)
{
    restore_console();
    // Set up again by the next prepare_console: last, so that a Ctrl+C reaches it before the handlers
    // the tests set up meanwhile.
    if (handlers_set.exchange(false))
        ::SetConsoleCtrlHandler(on_control, FALSE);
    restore_at_key = nullptr;
    restore_at_interrupt = nullptr;
    console_out = INVALID_HANDLE_VALUE;
    attributes_only = attributes;
    restored = false;
    prepared = false;
}

}  // namespace detail

}  // namespace platform
