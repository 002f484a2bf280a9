#include "console.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string_view>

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
std::atomic<HANDLE> console_out{INVALID_HANDLE_VALUE};  // standard output, when it is a console
std::atomic<bool> prepared{false};
std::atomic<bool> restored{false};

// What a Ctrl+C at the prompt writes before the process goes: the colors given back. Set only while
// read_key waits.
std::atomic<const std::string_view*> restore_at_key{nullptr};
// What a Ctrl+C anywhere else writes (write_on_interrupt).
std::atomic<const std::string_view*> restore_at_interrupt{nullptr};

BOOL WINAPI on_control(DWORD)
{
    // Once only, the prompt's bytes before the others: a second event finds nothing left to write.
    const std::string_view* at_key = restore_at_key.exchange(nullptr);
    const std::string_view* at_interrupt = restore_at_interrupt.exchange(nullptr);
    if (const std::string_view* bytes = at_key != nullptr ? at_key : at_interrupt;
        bytes != nullptr && !bytes->empty()) {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes->data(), static_cast<DWORD>(bytes->size()), &written,
                    nullptr);
    }
    detail::restore_console();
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
    // The window onto the buffer is the screen; the buffer behind it may be thousands of rows long.
    return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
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
int read_key(std::string_view restore, std::string_view)
{
    // The console's own input, whatever standard input is; without a console there is no key.
    const detail::Handle in{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr)};
    DWORD mode = 0;
    if (!in || !::GetConsoleMode(in.get(), &mode))
        return no_key;
    detail::prepare_console();  // so that the handler that writes restore is in place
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

std::optional<int> key_of(const INPUT_RECORD& record)
{
    if (record.EventType != KEY_EVENT)
        return std::nullopt;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    if (!k.bKeyDown || modifier(k.wVirtualKeyCode))
        return std::nullopt;
    // Some consoles (Wine's among them) give ESC no character: its key code says it.
    if (k.wVirtualKeyCode == VK_ESCAPE)
        return esc;
    const wchar_t c = k.uChar.UnicodeChar;
    if (c == 0)
        return 0;  // a key without a character (an arrow, F1): as a terminal's sequence
    return static_cast<unsigned char>(cp850_of(static_cast<char32_t>(c)));
}

void prepare_console()
{
    if (prepared.exchange(true))
        return;
    // The handlers first: a Ctrl+C at the prompt gives the colors back even when the output is no
    // console.
    ::SetConsoleCtrlHandler(on_control, TRUE);
    ::SetUnhandledExceptionFilter(on_crash);
    std::set_terminate(on_terminate);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !::GetConsoleMode(out, &mode))
        return;
    saved_mode = mode;
    saved_code_page = ::GetConsoleOutputCP();
    console_out = out;
    ::SetConsoleOutputCP(output_code_page);
    ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void restore_console()
{
    const HANDLE out = console_out.load();
    if (out == INVALID_HANDLE_VALUE || restored.exchange(true))
        return;
    ::SetConsoleMode(out, saved_mode);
    if (saved_code_page != 0)
        ::SetConsoleOutputCP(saved_code_page);
}

}  // namespace detail

}  // namespace platform
