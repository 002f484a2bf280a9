// The Windows platform layer against the system (under Wine when cross-built).
#include "internal.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console.h"
#include "files.h"
#include "handles.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "text.h"

using namespace platform;
using namespace platform::detail;

namespace {

// A fresh folder under the system's temporary folder, removed with what is in it; its path is wide
// and also in code page 850 (ASCII), as the seam takes it.
struct TempFolder {
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
        EXPECT_GT(n, 0u);
        static int serial = 0;
        wide = std::wstring(base, n) + L"kw-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(++serial);
        EXPECT_TRUE(::CreateDirectoryW(wide.c_str(), nullptr)) << ::GetLastError();
        path = to_utf8(wide);
    }
    ~TempFolder() { remove(L"\\\\?\\" + wide); }  // the \\?\ form removes folders past the path limit too
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring file(const std::wstring& name) const { return wide + L"\\" + name; }

    static void remove(const std::wstring& dir)
    {
        WIN32_FIND_DATAW data;
        const FindHandle find{::FindFirstFileW((dir + L"\\*").c_str(), &data)};
        if (find) {
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = dir + L"\\" + name;
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove(path);
                else
                    ::DeleteFileW(path.c_str());
            } while (::FindNextFileW(find.get(), &data));
        }
        ::RemoveDirectoryW(dir.c_str());
    }

    std::wstring wide;
    std::string path;
};

void make_file(const std::wstring& path, const std::string& content = "")
{
    const Handle f{
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    ASSERT_TRUE(f) << ::GetLastError();
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(f.get(), content.data(), static_cast<DWORD>(content.size()), &n, nullptr));
}

std::optional<Entry> find_entry(const Snapshot& snap, std::string_view name)
{
    for (std::size_t k = 0; k < snap.size(); ++k)
        if (snap.listed(k).name == name)
            return snap.listed(k);
    return std::nullopt;
}

std::vector<std::string> names_of(const Snapshot& snap)
{
    std::vector<std::string> names;
    for (std::size_t k = 0; k < snap.size(); ++k)
        names.emplace_back(snap.listed(k).name);
    return names;
}

// The folder this test program lies in, where kw.exe and kv.exe are built beside their kw.ini.
std::wstring build_folder()
{
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L'\\'));
}

// A key pressed and released on this process's console.
void press(WORD vk, wchar_t c, DWORD state = 0)
{
    const Handle in{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr)};
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.wVirtualKeyCode = vk;
        records[i].Event.KeyEvent.uChar.UnicodeChar = c;
        records[i].Event.KeyEvent.dwControlKeyState = state;
    }
    DWORD n = 0;
    EXPECT_TRUE(::WriteConsoleInputW(in.get(), records, 2, &n));
}

// Set when this process has received a Ctrl+C event; waited for, it is cleared again.
const HANDLE own_ctrl_c = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);

// The handler that keeps this process from ending by a Ctrl+C and sets own_ctrl_c, set up once. The
// system calls the handler set up last first.
void keep_on_ctrl_c()
{
    static const BOOL kept = ::SetConsoleCtrlHandler(
        [](DWORD) -> BOOL {
            ::SetEvent(own_ctrl_c);
            return TRUE;
        },
        TRUE);
    EXPECT_TRUE(kept);
}

// Ctrl+C typed on this process's console; this process does not end by it.
void press_ctrl_c()
{
    keep_on_ctrl_c();
    ::ResetEvent(own_ctrl_c);
    press('C', 3, LEFT_CTRL_PRESSED);
}

struct Ran {
    DWORD status = STILL_ACTIVE;
    std::string out;               // standard output and standard error, when they were caught
    UINT code_page_meanwhile = 0;  // the console's output code page before the Ctrl+C
};

// Every character cell of this process's console screen buffer, row after row.
std::wstring console_text()
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(out, &info))
        return {};
    std::wstring text(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y), L' ');
    DWORD n = 0;
    ::ReadConsoleOutputCharacterW(out, text.data(), static_cast<DWORD>(text.size()), {0, 0}, &n);
    text.resize(n);
    return text;
}

// Blanks the console's screen buffer, so that what a program writes next can be told from what was there.
void blank_console()
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
    DWORD n = 0;
    ::FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y),
                                  {0, 0}, &n);
}

// The key presses waiting in the console's input, described; empty when there are none.
std::string key_presses_waiting(HANDLE in)
{
    INPUT_RECORD waiting[16];
    DWORD count = 0;
    std::string found;
    if (!::PeekConsoleInputW(in, waiting, 16, &count))
        return "the console's input cannot be read";
    for (DWORD i = 0; i < count; ++i)
        if (waiting[i].EventType == KEY_EVENT && waiting[i].Event.KeyEvent.bKeyDown)
            found += " key " + std::to_string(waiting[i].Event.KeyEvent.wVirtualKeyCode) + " char " +
                     std::to_string(int{waiting[i].Event.KeyEvent.uChar.UnicodeChar});
    return found;
}

constexpr DWORD program_time_ms = 30000;  // then a program that has not ended is taken to hang

// Runs a program of the build folder with the arguments given (quoted as they are) and waits for its
// end. With catch_output its standard output and error go into a pipe and its input is NUL; without,
// it shares this process's console. When it has not ended in program_time_ms, it is ended and
// STILL_ACTIVE is its status. With ctrl_c_at it is sent a Ctrl+C on the console once the console's
// screen shows that text, which it must write.
Ran run_program(const std::wstring& program, const std::wstring& args, bool catch_output,
                const std::wstring& ctrl_c_at = {}, const std::wstring& cwd = {})
{
    // A program of the build folder by its name, any other by its path.
    const std::wstring path = program.find(L'\\') == std::wstring::npos ? build_folder() + L"\\" + program : program;
    std::wstring command = L"\"" + path + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    Handle read_end, write_end, nul, console_in, console_out;
    if (!catch_output) {
        // The console's own buffers, so that the program writes to the console and reads its keys
        // whatever this process's standard handles are.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        console_in.reset(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                       OPEN_EXISTING, 0, nullptr));
        console_out.reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &sa, OPEN_EXISTING, 0, nullptr));
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = console_in.get();
        si.hStdOutput = console_out.get();
        si.hStdError = console_out.get();
    } else {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE r, w;
        EXPECT_TRUE(::CreatePipe(&r, &w, &sa, 0));
        read_end.reset(r);
        write_end.reset(w);
        ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
        nul.reset(
            ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nul.get();
        si.hStdOutput = w;
        si.hStdError = w;
    }
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start " << to_utf8(command) << ": " << ::GetLastError();
        return {};
    }
    const Handle process{pi.hProcess}, thread{pi.hThread};
    write_end.reset();
    Ran run;
    if (catch_output) {
        char buf[4096];
        DWORD n = 0;
        while (::ReadFile(read_end.get(), buf, sizeof buf, &n, nullptr) && n > 0)
            run.out.append(buf, n);
    }
    if (!ctrl_c_at.empty()) {
        const ULONGLONG deadline = ::GetTickCount64() + program_time_ms;
        while (console_text().find(ctrl_c_at) == std::wstring::npos && ::GetTickCount64() < deadline &&
               ::WaitForSingleObject(process.get(), 10) == WAIT_TIMEOUT) {
        }
        run.code_page_meanwhile = ::GetConsoleOutputCP();
        press_ctrl_c();
        // The event reaches every process of the console, this one too, on a thread of its own and in
        // its own time: it is waited for, so that it cannot meet a handler this process sets up later.
        ::WaitForSingleObject(own_ctrl_c, program_time_ms);
    }
    if (::WaitForSingleObject(process.get(), program_time_ms) == WAIT_TIMEOUT) {
        ::TerminateProcess(process.get(), 99);
        ::WaitForSingleObject(process.get(), 5000);
        return run;
    }
    ::GetExitCodeProcess(process.get(), &run.status);
    return run;
}

}  // namespace

TEST(Utf8, NamesKeepEveryLetter)
{
    const struct {
        std::wstring wide;
        std::string bytes;
    } rows[] = {
        {L"readme.txt", "readme.txt"},
        {L"B\u00fccher",
         "B\xc3\xbc"
         "cher"},
        {L"\u0141\u00f3d\u017a",
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba"},                                  // Łódź
        {L"\u76ee\u5f55", "\xe7\x9b\xae\xe5\xbd\x95"},  // 目录
        {L"x\U0001F600y", "x\xf0\x9f\x98\x80y"},        // a surrogate pair is one character
        {std::wstring(L"a") + wchar_t(0xD800) + L"b",
         "a\xed\xa0\x80"
         "b"},  // a lone surrogate comes back too
        {std::wstring(L"z") + wchar_t(0xDC01), "z\xed\xb0\x81"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(to_utf8(row.wide), row.bytes) << row.bytes;
        EXPECT_EQ(from_utf8(row.bytes), row.wide) << row.bytes;
    }
    EXPECT_EQ(from_utf8("a\xff"), L"a\uFFFD");  // no name of the system's: one character of its own
}

TEST(Paths, CommandWordsAsCmdPartsThem)
{
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> words;
    } rows[] = {
        {L"kw", {L"kw"}},
        {L"\"C:\\Program Files\\kw.exe\" -d", {L"C:\\Program Files\\kw.exe", L"-d"}},
        {L"kw \"C:\\t\\with space\\\"", {L"kw", L"C:\\t\\with space\\"}},
        {L"kw \"C:\\x y\\\" -d", {L"kw", L"C:\\x y\\", L"-d"}},
        {L"kw  C:\\a\\b\\   -d  ", {L"kw", L"C:\\a\\b\\", L"-d"}},
        {L"kw C:\\\"x y\"\\z", {L"kw", L"C:\\x y\\z"}},
        {L"kw \"\"", {L"kw", L""}},
        {L"kw\t-d", {L"kw", L"-d"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(command_words(row.line), row.words) << to_utf8(row.line);
}

TEST(Paths, DriveFormOfTheCurrentDirectory)
{
    const struct {
        const char* native;
        const char* text;
    } rows[] = {
        {"C:\\", "C:"},
        {"D:\\", "D:"},
        {"C:\\os2", "C:\\os2"},
        {"c:/os2/apps", "c:\\os2\\apps"},
        {"\\\\srv\\share", "\\\\srv\\share"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(drive_form(row.native), row.text) << row.native;
}

TEST(Paths, SearchPatterns)
{
    const struct {
        const wchar_t* dir;
        const wchar_t* pattern;
    } rows[] = {
        {L"C:\\os2", L"C:\\os2\\*"},
        {L"d:\\", L"d:\\*"},
        {L"C:", L"C:*"},
        {L"c:/os2/", L"c:/os2/*"},
        {L".", L".\\*"},
        {L"sub", L"sub\\*"},
        {L"\\", L"\\*"},
        {L"\\\\?\\C:", L"\\\\?\\C:\\*"},
        {L"\\\\.\\C:", L"\\\\.\\C:\\*"},
        {L"\\\\?\\C:\\", L"\\\\?\\C:\\*"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(search_pattern(row.dir), row.pattern);
}

TEST(System, Processors)
{
    const unsigned n = processors();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, std::max(1u, std::thread::hardware_concurrency()));
}

TEST(Paths, ExecutableAndCurrentDirectory)
{
    const std::string exe = executable_path();
    ASSERT_GE(exe.size(), 3u);
    EXPECT_EQ(exe[1], ':') << exe;
    EXPECT_TRUE(exe.ends_with("windows_platform_tests.exe")) << exe;
    const std::string cwd = current_directory();
    ASSERT_GE(cwd.size(), 3u);
    EXPECT_EQ(cwd.substr(1, 2), ":\\") << cwd;
}

TEST(Snapshot, RealAttributeBits)
{
    const TempFolder dir;
    const struct {
        const wchar_t* name;
        DWORD attributes;
        const char* utf8;
        std::uint8_t attrs;
    } rows[] = {
        {L"plain.txt", FILE_ATTRIBUTE_NORMAL, "plain.txt", 0},
        {L"archive.txt", FILE_ATTRIBUTE_ARCHIVE, "archive.txt", attr_archive},
        {L"readonly.txt", FILE_ATTRIBUTE_READONLY, "readonly.txt", attr_readonly},
        {L"hidden.sys", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "hidden.sys", attr_hidden | attr_system},
        // All four at once, which "attrib +r +h +s +a" does not set under Wine.
        {L"all.bin", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
         "all.bin", attr_readonly | attr_hidden | attr_system | attr_archive},
        {L".dotted", FILE_ATTRIBUTE_ARCHIVE, ".dotted", attr_archive},  // a dot does not hide a file here
        {L"\u00dcbersicht.doc", FILE_ATTRIBUTE_ARCHIVE,
         "\xc3\x9c"
         "bersicht.doc",
         attr_archive},
    };
    for (const auto& row : rows) {
        make_file(dir.file(row.name));
        ASSERT_TRUE(::SetFileAttributesW(dir.file(row.name).c_str(), row.attributes)) << ::GetLastError();
    }
    ASSERT_TRUE(::CreateDirectoryW(dir.file(L"folder").c_str(), nullptr));
    ASSERT_TRUE(::SetFileAttributesW(dir.file(L"folder").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));

    const std::optional<Snapshot> snap = open_dir(dir.path);
    ASSERT_TRUE(snap);
    for (const auto& row : rows) {
        const std::optional<Entry> e = find_entry(*snap, row.utf8);
        ASSERT_TRUE(e) << row.utf8;
        EXPECT_EQ(e->attrs & row.attrs, row.attrs) << row.utf8;
        // Wine adds bits of its own: A on every file, H on a dot name. What the system says is listed.
        EXPECT_EQ(e->attrs, attrs_of(::GetFileAttributesW(dir.file(row.name).c_str()))) << row.utf8;
        EXPECT_EQ(e->error, 0);
    }
    const std::optional<Entry> folder = find_entry(*snap, "folder");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->attrs, attr_directory | attr_hidden);
    // Every entry once, "." and ".." among them, in the order the system gives them (the listing
    // puts them in its own).
    EXPECT_EQ(names_of(*snap).size(), std::size(rows) + 3);
    EXPECT_EQ(find_entry(*snap, ".")->attrs & attr_directory, attr_directory);
    EXPECT_EQ(find_entry(*snap, "..")->attrs & attr_directory, attr_directory);
}

TEST(Snapshot, SizesPastFourGiB)
{
    const TempFolder dir;
    const std::wstring path = dir.file(L"huge.img");
    constexpr std::uint64_t size = (std::uint64_t{5} << 30) + 7;  // past 32 bits
    {
        const Handle f{::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)};
        ASSERT_TRUE(f);
        // Sparse where the file system can, so that no 5 GiB are written.
        DWORD returned = 0;
        ::DeviceIoControl(f.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        ASSERT_TRUE(::SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(f.get())) << ::GetLastError();
    }
    make_file(dir.file(L"small"), "12345");
    const std::optional<Snapshot> snap = open_dir(dir.path);
    ASSERT_TRUE(snap);
    EXPECT_EQ(find_entry(*snap, "huge.img")->size, size);
    EXPECT_EQ(find_entry(*snap, "small")->size, 5u);
}

TEST(Snapshot, LastWriteTimes)
{
    const TempFolder dir;
    const std::wstring path = dir.file(L"stamped");
    make_file(path);
    constexpr std::int64_t t = 1721044800;  // 2024-07-15 12:00:00 UTC
    const auto ticks = static_cast<std::uint64_t>(t) * 10'000'000 + 116'444'736'000'000'000;
    const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    {
        const Handle f{::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
        ASSERT_TRUE(f);
        ASSERT_TRUE(::SetFileTime(f.get(), nullptr, nullptr, &ft));
    }
    const std::optional<Snapshot> snap = open_dir(dir.path);
    ASSERT_TRUE(snap);
    EXPECT_EQ(find_entry(*snap, "stamped")->mtime, t);
}

TEST(Snapshot, FileTimesAsUnixSeconds)
{
    const struct {
        std::uint64_t ticks;
        std::int64_t seconds;
    } rows[] = {
        {116'444'736'000'000'000, 0},
        {116'444'736'009'999'999, 0},
        {116'444'735'999'999'999, -1},  // before 1970: rounded down
        {0, -11'644'473'600},           // 1601, where file time begins
        {133'653'184'000'000'000, 1'720'844'800},
    };
    for (const auto& row : rows)
        EXPECT_EQ(unix_time({static_cast<DWORD>(row.ticks), static_cast<DWORD>(row.ticks >> 32)}), row.seconds)
            << row.ticks;
}

TEST(Snapshot, DirectoriesThatCannotBeListed)
{
    const TempFolder dir;
    make_file(dir.file(L"file.txt"));
    EXPECT_FALSE(open_dir(dir.path + "\\missing"));
    EXPECT_FALSE(open_dir(dir.path + "\\file.txt"));
    EXPECT_FALSE(open_dir(dir.path + "\\*"));
}

TEST(Snapshot, ReasonsInTheEditionsLanguageWhereTheSystemHasIt)
{
    // German where the system has its messages in German; a language it lacks falls back to its own.
    const std::string system_words = error_text(ERROR_FILE_NOT_FOUND);
    set_message_language(0x0407);
    const std::string german = error_text(ERROR_FILE_NOT_FOUND);
    set_message_language(0x0476);  // a language no system has its messages in
    const std::string fallback = error_text(ERROR_FILE_NOT_FOUND);
    set_message_language(0);
    EXPECT_EQ(fallback, system_words);
    wchar_t* words = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, ERROR_FILE_NOT_FOUND, 0x0407, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    ::LocalFree(words);
    if (n == 0)
        GTEST_SKIP() << "this system has no messages in German";
    EXPECT_NE(german, system_words);
}

TEST(Snapshot, FolderThatFailsPartWay)
{
    // A share that goes away after the first entries: they are kept, and the reason is the snapshot's.
    const TempFolder dir;
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"})
        make_file(dir.file(name));
    static int calls;
    static DWORD ending;
    for (const DWORD end : {DWORD{ERROR_NETNAME_DELETED}, DWORD{ERROR_FILE_NOT_FOUND}}) {
        calls = 0;
        ending = end;
        find_next = [](HANDLE find, WIN32_FIND_DATAW* data) -> BOOL {
            if (++calls < 3)
                return ::FindNextFileW(find, data);
            ::SetLastError(ending);
            return FALSE;
        };
        const std::optional<Snapshot> snap = open_dir(dir.path);
        find_next = ::FindNextFileW;
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->size(), 3u);
        if (end == ERROR_FILE_NOT_FOUND) {  // how some servers say "no more files"
            EXPECT_EQ(snap->read_error(), "");
            continue;
        }
        EXPECT_EQ(snap->read_error(), error_text(ERROR_NETNAME_DELETED));
        EXPECT_FALSE(snap->read_error().empty());
        EXPECT_NE(snap->read_error().back(), '\n');
    }
    const std::optional<Snapshot> whole = open_dir(dir.path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 6u);
    EXPECT_EQ(whole->read_error(), "");
}

TEST(Snapshot, LinksAreListedAsWhatTheyLeadTo)
{
    const TempFolder dir;
    make_file(dir.file(L"target.txt"), "12345");
    ASSERT_TRUE(::SetFileAttributesW(dir.file(L"target.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::CreateDirectoryW(dir.file(L"folder").c_str(), nullptr));
    constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, in developer mode
    if (!::CreateSymbolicLinkW(dir.file(L"link.txt").c_str(), dir.file(L"target.txt").c_str(), unprivileged) &&
        !::CreateSymbolicLinkW(dir.file(L"link.txt").c_str(), dir.file(L"target.txt").c_str(), 0))
        GTEST_SKIP() << "no symbolic link can be made here: " << ::GetLastError();
    ASSERT_TRUE(::CreateSymbolicLinkW(dir.file(L"to folder").c_str(), dir.file(L"folder").c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged) ||
                ::CreateSymbolicLinkW(dir.file(L"to folder").c_str(), dir.file(L"folder").c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY));
    ASSERT_TRUE(::CreateSymbolicLinkW(dir.file(L"dangling").c_str(), dir.file(L"nowhere").c_str(), unprivileged) ||
                ::CreateSymbolicLinkW(dir.file(L"dangling").c_str(), dir.file(L"nowhere").c_str(), 0));
    const DWORD link_attributes = ::GetFileAttributesW(dir.file(L"link.txt").c_str());
    if (link_attributes == INVALID_FILE_ATTRIBUTES || (link_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "CreateSymbolicLinkW said yes but made no link (Wine 8's is a stub); error "
                     << ::GetLastError();
    const std::optional<Snapshot> snap = open_dir(dir.path);
    ASSERT_TRUE(snap);
    const std::optional<Entry> target = find_entry(*snap, "target.txt"), link = find_entry(*snap, "link.txt"),
                               to_folder = find_entry(*snap, "to folder"), dangling = find_entry(*snap, "dangling");
    ASSERT_TRUE(target && link && to_folder && dangling);
    EXPECT_EQ(link->size, 5u);
    EXPECT_EQ(link->attrs, target->attrs);
    EXPECT_EQ(link->mtime, target->mtime);
    EXPECT_NE(to_folder->attrs & attr_directory, 0);
    EXPECT_EQ(to_folder->size, 0u);
    EXPECT_EQ(dangling->size, 0u) << "listed as itself";
}

TEST(Snapshot, DriveLettersAreReal)
{
    const TempFolder dir;
    make_file(dir.file(L"marker.txt"));
    ASSERT_TRUE(::CreateDirectoryW(dir.file(L"inner").c_str(), nullptr));
    const std::string drive = dir.path.substr(0, 2);  // "C:"
    // The root of the drive, with its backslash, holds the first folder of the temporary path.
    const std::optional<Snapshot> root = open_dir(drive + "\\");
    ASSERT_TRUE(root);
    const std::string first = dir.path.substr(3, dir.path.find('\\', 3) - 3);
    bool found = false;
    for (const std::string& name : names_of(*root))
        found = found ||
                CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1, first.c_str(), -1) == CSTR_EQUAL;
    EXPECT_TRUE(found) << first;
    EXPECT_FALSE(find_entry(*root, ".."));
    // The letter and colon alone name the drive's current directory.
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.wide.c_str()));
    const std::optional<Snapshot> here = open_dir(drive);
    const std::optional<Snapshot> inner = open_dir(drive + "inner");
    ::SetCurrentDirectoryW(saved);
    ASSERT_TRUE(here);
    EXPECT_TRUE(find_entry(*here, "marker.txt"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(names_of(*inner), (std::vector<std::string>{".", ".."}));
}

TEST(Paths, LongForms)
{
    const std::wstring deep = L"C:\\" + std::wstring(300, L'x');
    const struct {
        std::wstring path;
        std::wstring form;
    } rows[] = {
        {L"C:\\os2\\*", L"C:\\os2\\*"},               // short: as given
        {L"sub\\*", L"sub\\*"},                       // short relative: as given
        {deep + L"\\*", L"\\\\?\\" + deep + L"\\*"},  // long: its full form
        {L"C:/" + std::wstring(300, L'x') + L"/./y/../*", L"\\\\?\\" + deep + L"\\*"},
        {L"\\\\srv\\share\\" + std::wstring(300, L'x'), L"\\\\?\\UNC\\srv\\share\\" + std::wstring(300, L'x')},
        {L"\\\\?\\" + deep, L"\\\\?\\" + deep},  // already free of the limit
    };
    for (const auto& row : rows)
        EXPECT_EQ(long_form(row.path), row.form) << to_utf8(row.path);
}

TEST(Snapshot, FoldersPastTheClassicPathLimit)
{
    const TempFolder dir;
    const std::wstring level(100, L'd');
    std::wstring deep = dir.wide;
    for (int i = 0; i < 3; ++i) {
        deep += L"\\" + level;
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << ::GetLastError();
    }
    ASSERT_GT(deep.size(), std::size_t{MAX_PATH});
    make_file(L"\\\\?\\" + deep + L"\\deep.txt", "12345");
    const std::optional<Snapshot> full = open_dir(to_utf8(deep));
    ASSERT_TRUE(full);
    const std::optional<Entry> file = find_entry(*full, "deep.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 5u);
    // Relative to a current directory that is short itself.
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.wide.c_str()));
    const std::optional<Snapshot> relative = open_dir(to_utf8(level + L"\\" + level + L"\\" + level));
    ::SetCurrentDirectoryW(saved);
    ASSERT_TRUE(relative);
    EXPECT_TRUE(find_entry(*relative, "deep.txt"));
}

TEST(TextFile, ReadsRegularFilesOnly)
{
    const TempFolder dir;
    make_file(dir.file(L"kw.ini"), "VzFar\r\nGelb\r\n");
    EXPECT_EQ(read_text_file(dir.path + "\\kw.ini"), "VzFar\r\nGelb\r\n");
    make_file(dir.file(L"\u00e4.ini"), "x");
    EXPECT_EQ(read_text_file(dir.path + "\\\xc3\xa4.ini"), "x");  // the name in UTF-8
    EXPECT_FALSE(read_text_file(dir.path + "\\missing.ini"));
    EXPECT_FALSE(read_text_file(dir.path));  // a directory
    EXPECT_FALSE(read_text_file("NUL"));     // a device
    make_file(dir.file(L"big.ini"), std::string(3 << 20, 'x'));
    EXPECT_EQ(read_text_file(dir.path + "\\big.ini")->size(), std::size_t{1} << 20);
}

namespace {

// A time stamp and the local time the Linux edition shows for it (tzdata) in a zone.
struct ZoneStamp {
    const char* zone;  // the TZ of the runs the row is for
    std::int64_t t;
    LocalTime time;
};

std::string text_of(const LocalTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

// The zone of this run of the LocalTime tests, which tests/windows.cmake sets in TZ; Wine takes it from
// there, and the bias of today's rules (minutes west of UTC) shows that it did. Empty, and a failure,
// for another.
std::string zone_of_run()
{
    constexpr struct {
        const char* tz;
        LONG bias;
    } zones[] = {{"Europe/Berlin", -60}, {"America/New_York", 300}, {"America/Havana", 300}};
    const char* tz = std::getenv("TZ");
    TIME_ZONE_INFORMATION now{};
    if (tz != nullptr && ::GetTimeZoneInformation(&now) != TIME_ZONE_ID_INVALID)
        for (const auto& zone : zones)
            if (std::strcmp(zone.tz, tz) == 0 && now.Bias == zone.bias)
                return tz;
    ADD_FAILURE() << "the LocalTime tests run with TZ=Europe/Berlin, America/New_York or America/Havana, which "
                  << "the system takes; TZ is " << (tz != nullptr ? tz : "unset") << ", the bias " << now.Bias;
    return {};
}

// Whether the system keeps rules of the year's own for its zone, other than today's.
bool has_own_rules(int year)
{
    const auto same = [](const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    TIME_ZONE_INFORMATION now{}, then{};
    return ::GetTimeZoneInformation(&now) != TIME_ZONE_ID_INVALID &&
           ::GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &then) &&
           !(now.Bias == then.Bias && now.StandardBias == then.StandardBias && now.DaylightBias == then.DaylightBias &&
             same(now.StandardDate, then.StandardDate) && same(now.DaylightDate, then.DaylightDate));
}

void expect_time(const ZoneStamp& row)
{
    const std::optional<LocalTime> time = local_time(row.t);
    ASSERT_TRUE(time) << row.t;
    EXPECT_EQ(text_of(*time), text_of(row.time)) << row.zone << " at " << row.t;
}

}  // namespace

// Summer time by the stamp's own date, where that year's rules are today's. Berlin: CET, and CEST from
// the last Sunday of March at 01:00 UTC to the last Sunday of October at 01:00 UTC (since 1996; the
// start was the same before). New York: EST, and EDT from the second Sunday of March to the first
// Sunday of November at 02:00 local time (since 2007).
TEST(LocalTime, SummerTimeOfTheStampsOwnDate)
{
    const std::string zone = zone_of_run();
    if (zone.empty())
        return;
    const ZoneStamp rows[] = {
        {"Europe/Berlin", 1705320000, {2024, 1, 15, 13, 0, 0}},    // winter: UTC+1
        {"Europe/Berlin", 1721044800, {2024, 7, 15, 14, 0, 0}},    // summer: UTC+2
        {"Europe/Berlin", 1711846799, {2024, 3, 31, 1, 59, 59}},   // the last second of winter time
        {"Europe/Berlin", 1711846800, {2024, 3, 31, 3, 0, 0}},     // the clocks go forward
        {"Europe/Berlin", 1729990799, {2024, 10, 27, 2, 59, 59}},  // the last second of summer time
        {"Europe/Berlin", 1729990800, {2024, 10, 27, 2, 0, 0}},    // the clocks go back
        {"Europe/Berlin", -11644473600, {1601, 1, 1, 1, 0, 0}},
        {"Europe/Berlin", 0, {1970, 1, 1, 1, 0, 0}},
        {"Europe/Berlin", 1111885199, {2005, 3, 27, 1, 59, 59}},
        {"Europe/Berlin", 1111885200, {2005, 3, 27, 3, 0, 0}},
        {"Europe/Berlin", 1130633999, {2005, 10, 30, 2, 59, 59}},
        {"Europe/Berlin", 1130634000, {2005, 10, 30, 2, 0, 0}},
        {"Europe/Berlin", 1111320000, {2005, 3, 20, 13, 0, 0}},
        {"Europe/Berlin", 796179599, {1995, 3, 26, 1, 59, 59}},
        {"Europe/Berlin", 796179600, {1995, 3, 26, 3, 0, 0}},
        {"Europe/Berlin", 820452600, {1996, 1, 1, 0, 30, 0}},  // 23:30 UTC on New Year's Eve
        {"America/New_York", 1710053999, {2024, 3, 10, 1, 59, 59}},
        {"America/New_York", 1710054000, {2024, 3, 10, 3, 0, 0}},
        {"America/New_York", 1730613599, {2024, 11, 3, 1, 59, 59}},
        {"America/New_York", 1730613600, {2024, 11, 3, 1, 0, 0}},
        {"America/New_York", 1735700400, {2024, 12, 31, 22, 0, 0}},  // 03:00 UTC on New Year's Day
    };
    int checked = 0;
    for (const ZoneStamp& row : rows)
        if (row.zone == zone) {
            expect_time(row);
            ++checked;
        }
    EXPECT_GT(checked, 0) << "no rows for " << zone;
}

// Summer time by the rules of the stamp's own year where they differ from today's: the EU ended it on
// the last Sunday of September until 1995, the US began it on the first Sunday of April and ended it on
// the last Sunday of October until 2006. About New Year a stamp keeps the old year's rules until the
// standard clocks of both years have passed midnight: Havana kept summer time (UTC-4) from March 2004
// to October 2006, which the system's rules put as summer time to the end of 2004, a standard time of
// UTC-4 all through 2005 and summer time from the first Sunday of 2006. The system may keep no rules of
// a year's own for a zone (Wine keeps today's for every year of Europe/Berlin): those rows cannot be
// checked, and the test says so.
TEST(LocalTime, EachYearKeepsItsOwnRules)
{
    const std::string zone = zone_of_run();
    if (zone.empty())
        return;
    const ZoneStamp rows[] = {
        {"Europe/Berlin", 811904399, {1995, 9, 24, 2, 59, 59}},  // the last second of summer time
        {"Europe/Berlin", 811904400, {1995, 9, 24, 2, 0, 0}},
        {"Europe/Berlin", 813758400, {1995, 10, 15, 13, 0, 0}},  // CET, though in summer time by today's rules
        {"America/New_York", 1112511599, {2005, 4, 3, 1, 59, 59}},
        {"America/New_York", 1112511600, {2005, 4, 3, 3, 0, 0}},
        {"America/New_York", 1111320000, {2005, 3, 20, 7, 0, 0}},  // EST, though in EDT by today's rules
        // Before the zone's first year of its own: that year's rules (the 1990s' end of October), not
        // today's (November).
        {"America/New_York", 814968000, {1995, 10, 29, 7, 0, 0}},
        {"America/New_York", 1130651999, {2005, 10, 30, 1, 59, 59}},
        {"America/New_York", 1130652000, {2005, 10, 30, 1, 0, 0}},
        {"America/Havana", 1072929600, {2003, 12, 31, 23, 0, 0}},  // 04:00 UTC; 2004's rules give 00:00
        {"America/Havana", 1136073600, {2005, 12, 31, 20, 0, 0}},  // 00:00 UTC; 2006's rules give 19:00
        // 04:00 UTC: by 2005's clock 2006 already, by 2006's standard clock still 2005; 2006's rules give
        // 23:00.
        {"America/Havana", 1136088000, {2006, 1, 1, 0, 0, 0}},
    };
    std::string unknown;  // the years of rows not checked
    int checked = 0;
    for (const ZoneStamp& row : rows) {
        if (row.zone != zone)
            continue;
        if (!has_own_rules(row.time.year)) {
            if (unknown.find(std::to_string(row.time.year)) == std::string::npos)
                unknown += " " + std::to_string(row.time.year);
            continue;
        }
        expect_time(row);
        ++checked;
    }
    if (!unknown.empty())
        GTEST_SKIP() << "the system has no rules of their own for " << zone << " in" << unknown << ", only today's; "
                     << checked << " rows checked";
    EXPECT_GT(checked, 0) << "no rows for " << zone;
}

TEST(LocalTime, NoneOutsideTheYearsItHas)
{
    EXPECT_FALSE(local_time(-11644473601));  // before 1601
    EXPECT_FALSE(local_time(253402300799));  // 9999-12-31 23:59:59 UTC is 10000 here
    EXPECT_FALSE(local_time(INT64_MAX));
    EXPECT_FALSE(local_time(INT64_MIN));
}

TEST(Keys, OneKeyPerKeyPress)
{
    const auto key = [](BOOL down, WORD vk, wchar_t c, DWORD state = 0) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = vk;
        r.Event.KeyEvent.uChar.UnicodeChar = c;
        r.Event.KeyEvent.dwControlKeyState = state;
        return r;
    };
    const struct {
        INPUT_RECORD record;
        std::optional<int> key;
    } rows[] = {
        {key(TRUE, VK_ESCAPE, 27), 27},
        {key(TRUE, VK_ESCAPE, 0), 27},  // as Wine gives it
        {key(FALSE, VK_ESCAPE, 27), std::nullopt},
        {key(TRUE, 'A', L'a'), 'a'},
        {key(FALSE, 'A', L'a'), std::nullopt},
        {key(TRUE, VK_SPACE, L' '), ' '},
        {key(TRUE, VK_RETURN, L'\r'), '\r'},
        {key(TRUE, VK_OEM_7, L'\u00e4'), 0x84},  // ä in code page 850
        {key(TRUE, 'E', L'\u20ac', RIGHT_ALT_PRESSED), '?'},
        {key(TRUE, VK_OEM_4, 27, LEFT_CTRL_PRESSED), 27},  // Ctrl+[ is ESC
        {key(TRUE, VK_LEFT, 0), 0},
        {key(TRUE, VK_F1, 0), 0},
        {key(TRUE, VK_SHIFT, 0, SHIFT_PRESSED), std::nullopt},
        {key(TRUE, VK_CONTROL, 0, LEFT_CTRL_PRESSED), std::nullopt},
        {key(TRUE, VK_MENU, 0, LEFT_ALT_PRESSED), std::nullopt},
        {key(TRUE, VK_CAPITAL, 0), std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(key_of(row.record), row.key) << row.record.Event.KeyEvent.wVirtualKeyCode;
    INPUT_RECORD mouse{};
    mouse.EventType = MOUSE_EVENT;
    EXPECT_EQ(key_of(mouse), std::nullopt);
}

TEST(Keys, NoKeyWithoutAConsole)
{
    // CTest runs this program with pipes and no console: the prompt ends, as on Linux without a terminal.
    const Handle in{
        ::CreateFileW(L"CONIN$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)};
    DWORD mode;
    if (in && ::GetConsoleMode(in.get(), &mode))
        GTEST_SKIP() << "this process has a console";
    EXPECT_EQ(read_key(""), no_key);
}

// The bytes as they are: no console, so no code page of the system's comes between. A reader that
// went away is EPIPE, which the program does not report.
TEST(Output, PipeReceivesTheBytes)
{
    HANDLE r, w;
    ASSERT_TRUE(::CreatePipe(&r, &w, nullptr, 1 << 16));
    Handle read_end{r}, write_end{w};
    const HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, w);
    const std::string bytes = "\x1b[2J\x8e\x99\x9a\n";
    EXPECT_EQ(write_out(bytes), 0);
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    std::string got(bytes.size(), '\0');
    DWORD n = 0;
    ASSERT_TRUE(::ReadFile(read_end.get(), got.data(), static_cast<DWORD>(got.size()), &n, nullptr));
    got.resize(n);
    EXPECT_EQ(got, bytes);

    read_end.reset();
    ::SetStdHandle(STD_OUTPUT_HANDLE, w);
    const int broken = write_out("more");
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    EXPECT_EQ(broken, EPIPE);
}

TEST(Output, StandardErrorLinesEndInCrLf)
{
    HANDLE r, w;
    ASSERT_TRUE(::CreatePipe(&r, &w, nullptr, 1 << 16));
    Handle read_end{r}, write_end{w};
    const HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, w);
    write_err("kw: J\x81rgen\nnext\r\n");
    ::SetStdHandle(STD_ERROR_HANDLE, saved);
    std::string got(64, '\0');
    DWORD n = 0;
    ASSERT_TRUE(::ReadFile(read_end.get(), got.data(), static_cast<DWORD>(got.size()), &n, nullptr));
    got.resize(n);
    EXPECT_EQ(got, "kw: J\x81rgen\r\nnext\r\n") << "the bytes as they are, CR LF";
}

// The real kw.exe on a small folder, its output caught: the attribute flags set with
// SetFileAttributesW, a name in code page 850, sizes, and the dates in local time.
TEST(Program, ListsAFolderWithItsAttributes)
{
    const TempFolder dir;
    make_file(dir.file(L"B\u00fccher.txt"), "12345");
    make_file(dir.file(L"all.bin"), "1");
    ASSERT_TRUE(::SetFileAttributesW(dir.file(L"all.bin").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(::CreateDirectoryW(dir.file(L"sub").c_str(), nullptr));
    {
        constexpr std::uint64_t ticks = std::uint64_t{1721044800} * 10'000'000 + 116'444'736'000'000'000;
        const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        const Handle f{::CreateFileW(dir.file(L"B\u00fccher.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr)};
        ASSERT_TRUE(::SetFileTime(f.get(), nullptr, nullptr, &ft));
    }
    const Ran plain = run_program(L"kw.exe", L"\"" + dir.wide + L"\"", true);
    EXPECT_EQ(plain.status, 0u);
    const std::string& out = plain.out;
    EXPECT_NE(out.find("DIR"), std::string::npos) << out;
    EXPECT_NE(out.find("RHSA_"), std::string::npos) << out;
    EXPECT_NE(out.find("____D"), std::string::npos) << out;
    EXPECT_NE(out.find("B\x81"
                       "cher.txt"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("         5"), std::string::npos) << out;
    EXPECT_LT(out.find("sub"), out.find("all.bin")) << "directories first";

    const Ran dated = run_program(L"kw.exe", L"\"" + dir.wide + L"\" -d", true);
    EXPECT_EQ(dated.status, 0u);
    EXPECT_NE(dated.out.find("15.07.2024   14:00:00"), std::string::npos) << dated.out;  // TZ=Europe/Berlin

    // A folder named in letters beyond ASCII, as the user types it: the words arrive whole, and the
    // header shows it in code page 850.
    ASSERT_TRUE(::CreateDirectoryW(dir.file(L"\u00dcbersicht").c_str(), nullptr));
    make_file(dir.file(L"\u00dcbersicht\\inside.txt"));
    const Ran german = run_program(L"kv.exe", L"\"" + dir.file(L"\u00dcbersicht") + L"\"", true);
    EXPECT_EQ(german.status, 0u) << german.out;
    EXPECT_NE(german.out.find("inside.txt"), std::string::npos) << german.out;

    const Ran missing = run_program(L"kv.exe", L"\"" + dir.wide + L"\\nowhere\"", true);
    EXPECT_EQ(missing.status, 1u);
}

TEST(Program, EachProgramCarriesItsVersionAndAManifest)
{
    for (const auto& [name, words] : {std::pair{L"kw.exe", L"kw, the colored directory lister"},
                                      std::pair{L"kv.exe", L"kv, der farbige Verzeichnislister"}}) {
        const std::wstring path = build_folder() + L"\\" + name;
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << to_utf8(name);
        std::vector<char> info(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 1u) << to_utf8(name);
        EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), 1u) << to_utf8(name);
        struct Translation {
            WORD language, code_page;
        }* translation = nullptr;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                     &length));
        wchar_t key[64];
        std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translation->language,
                      translation->code_page);
        wchar_t* description = nullptr;
        ASSERT_TRUE(::VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&description), &length));
        EXPECT_EQ(std::wstring(description), std::wstring(words));
        // The manifest that lets it open long paths.
        const HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr) << to_utf8(name);
        ::FreeLibrary(module);
    }
}

TEST(Program, RootsInTheFormsOfWindowsOwnToolsAreRoots)
{
    // "\\?\C:\" and "\\.\C:\", with and without -d, list what "C:\" lists.
    const Ran plain = run_program(L"kw.exe", L"C:\\", true);
    ASSERT_EQ(plain.status, 0u) << plain.out;
    ASSERT_NE(plain.out.find("windows"), std::string::npos) << plain.out;
    for (const wchar_t* word : {L"\\\\?\\C:\\", L"\\\\.\\C:\\", L"\\\\?\\C:\\ -d"}) {
        const Ran ran = run_program(L"kw.exe", word, true);
        EXPECT_EQ(ran.status, 0u) << to_utf8(word) << ": " << ran.out;
        EXPECT_NE(ran.out.find("windows"), std::string::npos) << to_utf8(word) << ": " << ran.out;
    }
}

TEST(Program, FoldersOfAnyNameAsProgramWordCurrentAndConfiguration)
{
    // Letters of code page 850, of other scripts and beyond the first plane: each folder is found as
    // the program's own, as the word, as the current folder and as the user's configuration folder.
    const TempFolder dir;
    const std::wstring bin = build_folder();
    for (const std::wstring name : {L"J\u00fcrgen", L"\u0141\u00f3d\u017a", L"\u76ee\u5f55", L"x\U0001F600"}) {
        const std::wstring folder = dir.file(name);
        const std::string shown = to_utf8(name);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        make_file(folder + L"\\inside.txt");
        ASSERT_TRUE(::CopyFileW((bin + L"\\kw.exe").c_str(), (folder + L"\\kw.exe").c_str(), FALSE));
        ASSERT_TRUE(::CopyFileW((bin + L"\\kw.ini").c_str(), (folder + L"\\kw.ini").c_str(), FALSE));
        const Ran own = run_program(folder + L"\\kw.exe", L"\"" + folder + L"\"", true);
        EXPECT_EQ(own.status, 0u) << shown << ": " << own.out;
        EXPECT_NE(own.out.find("inside.txt"), std::string::npos) << shown << ": " << own.out;
        const Ran word = run_program(L"kw.exe", L"\"" + folder + L"\\\"", true);  // "C:\...\name\", as cmd passes it
        EXPECT_EQ(word.status, 0u) << shown << ": " << word.out;
        EXPECT_NE(word.out.find("inside.txt"), std::string::npos) << shown << ": " << word.out;
        const Ran here = run_program(L"kw.exe", L"", true, {}, folder);
        EXPECT_EQ(here.status, 0u) << shown << ": " << here.out;
        EXPECT_NE(here.out.find("inside.txt"), std::string::npos) << shown << ": " << here.out;
        // A program without a configuration beside it finds the user's, under that folder.
        const std::wstring lonely = folder + L"\\bin";
        ASSERT_TRUE(::CreateDirectoryW(lonely.c_str(), nullptr));
        ASSERT_TRUE(::CopyFileW((bin + L"\\kw.exe").c_str(), (lonely + L"\\kw.exe").c_str(), FALSE));
        EXPECT_EQ(run_program(lonely + L"\\kw.exe", L"\"" + folder + L"\"", true).status, 1u) << shown;
        ASSERT_TRUE(::CreateDirectoryW((folder + L"\\kw").c_str(), nullptr));
        ASSERT_TRUE(::CopyFileW((bin + L"\\kw.ini").c_str(), (folder + L"\\kw\\kw.ini").c_str(), FALSE));
        ::SetEnvironmentVariableW(L"XDG_CONFIG_HOME", folder.c_str());
        const Ran configured = run_program(lonely + L"\\kw.exe", L"\"" + folder + L"\"", true);
        ::SetEnvironmentVariableW(L"XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(configured.status, 0u) << shown << ": " << configured.out;
        EXPECT_NE(configured.out.find("inside.txt"), std::string::npos) << shown;
    }
    // The header and the names in code page 850, "?" for a letter it lacks, never a wildcard.
    const Ran polish = run_program(L"kw.exe", L"\"" + dir.wide + L"\"", true);
    EXPECT_NE(polish.out.find("J\x81rgen"), std::string::npos) << polish.out;
    EXPECT_NE(polish.out.find("?\xa2"
                              "d?"),
              std::string::npos)
        << polish.out;
}

TEST(Program, ADrivesRootIsItsRoot)
{
    // "X:\" and "X:/" name the root; "X:" the drive's current folder (but for drive D).
    const TempFolder dir;
    make_file(dir.file(L"marker.txt"));
    const std::wstring drive = dir.wide.substr(0, 2);
    const std::string first = to_utf8(dir.wide.substr(3, dir.wide.find(L'\\', 3) - 3));
    for (const std::wstring& root : {drive + L"\\", drive + L"/"}) {
        const Ran r = run_program(L"kw.exe", root, true, {}, dir.wide);
        EXPECT_EQ(r.status, 0u) << r.out;
        EXPECT_EQ(r.out.find("marker.txt"), std::string::npos) << to_utf8(root) << ": the current folder listed";
        EXPECT_NE(r.out.find(first), std::string::npos) << to_utf8(root) << ": " << r.out;
    }
    const Ran current = run_program(L"kw.exe", drive, true, {}, dir.wide);
    if (drive != L"D:" && drive != L"d:") {
        EXPECT_NE(current.out.find("marker.txt"), std::string::npos) << current.out;
    }
}

namespace {

struct ConsoleState {
    UINT code_page;
    DWORD mode;
    WORD attributes;  // the colors that what is written next gets
    bool operator==(const ConsoleState&) const = default;
};

ConsoleState console_state()
{
    DWORD mode = 0;
    ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info);
    return {::GetConsoleOutputCP(), mode, info.wAttributes};
}

std::ostream& operator<<(std::ostream& os, const ConsoleState& s)
{
    return os << "code page " << s.code_page << ", mode 0x" << std::hex << s.mode << ", attributes 0x" << s.attributes
              << std::dec;
}

}  // namespace

// Needs a console: tests/windows.cmake runs it under a pseudo-terminal, of which Wine makes one.
TEST(Console, GivenBackOnEveryWayOut)
{
    if (std::getenv("KW_CONSOLE_TEST") == nullptr)
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    // The console's own buffers as standard handles (see run_program).
    const Handle in{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr)};
    const Handle out{::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_TRUE(in && out);
    ::SetStdHandle(STD_INPUT_HANDLE, in.get());
    ::SetStdHandle(STD_OUTPUT_HANDLE, out.get());
    DWORD mode = 0;
    ASSERT_TRUE(::GetConsoleMode(out.get(), &mode));
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    ASSERT_TRUE(::SetConsoleMode(out.get(), (mode | ENABLE_PROCESSED_OUTPUT) & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    const ConsoleState before = console_state();
    ASSERT_EQ(before.code_page, 437u);
    const ScreenSize screen = screen_size();
    ASSERT_EQ(screen.rows, 25) << "the pages below are counted for 25 rows";
    ASSERT_GE(screen.cols, 80);
    // Only the keys this test puts there come in (tests/windows.cmake gives the terminal no input).
    ASSERT_EQ(key_presses_waiting(in.get()), "");

    const TempFolder dir;
    for (int i = 0; i < 80; ++i)
        make_file(dir.file(L"file" + std::to_wstring(i)));
    const std::wstring folder = L"\"" + dir.wide + L"\"";

    // Every way out of the program: the version line, a listing, a directory that is missing (the
    // failure tone, exit status 1), ESC at a page prompt.
    EXPECT_EQ(run_program(L"kw.exe", L"--version", false).status, 0u);
    EXPECT_EQ(console_state(), before);
    EXPECT_EQ(run_program(L"kw.exe", folder + L"\\nowhere", false).status, 1u);
    EXPECT_EQ(console_state(), before);
    press(VK_ESCAPE, 0);  // as Wine gives ESC
    EXPECT_EQ(run_program(L"kw.exe", folder, false).status, 0u) << "ESC at the first prompt ends the listing";
    EXPECT_EQ(console_state(), before);
    // Two keys that turn the page, then ESC at the third of the listing's four prompts (82 lines,
    // 23 on the first page of 25 rows, 22 on the others). Were a release a key too, the listing
    // would end without a fourth prompt and leave the ESC unread.
    ASSERT_EQ(key_presses_waiting(in.get()), "");
    press('A', L'a');
    press(VK_SPACE, L' ');
    press(VK_ESCAPE, 27);
    const Ran paged = run_program(L"kw.exe", folder, false);
    EXPECT_EQ(paged.status, 0u);
    EXPECT_EQ(console_state(), before);
    EXPECT_EQ(key_presses_waiting(in.get()), "") << "a key press left unread";
    ::FlushConsoleInputBuffer(in.get());
    // Ctrl+C at the prompt ends the program as the system does, and the console is given back.
    blank_console();
    const Ran broken = run_program(L"kw.exe", folder, false, L"Press any key");
    // Windows ends it with STATUS_CONTROL_C_EXIT, Wine with 0; with eighty files and no key to come, an
    // end is the handler's.
    EXPECT_NE(broken.status, STILL_ACTIVE);
    EXPECT_EQ(broken.code_page_meanwhile, 850u) << "the program had set the code page while it waited";
    EXPECT_EQ(console_state(), before);

    // In this process: code page 850 and the escape sequences while the program writes.
    EXPECT_EQ(write_out(""), 0);
    const ConsoleState during = console_state();
    EXPECT_EQ(during.code_page, 850u);
    EXPECT_TRUE(during.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_TRUE(during.mode & DISABLE_NEWLINE_AUTO_RETURN);
    restore_console();
    EXPECT_EQ(console_state(), before);
}

// The consoles that show escape sequences as text (the legacy console of Windows 10, Windows 8.1)
// refuse the mode that takes them; Wine's takes the mode and shows them as text all the same. These
// tests choose the attributes where they are about them (forget_console).
namespace {

constexpr WORD white_on_blue = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD bright_white_on_blue = white_on_blue | FOREGROUND_INTENSITY;
constexpr WORD bright_yellow_on_blue = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY;
constexpr WORD white = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

bool console_test() { return std::getenv("KW_CONSOLE_TEST") != nullptr; }

// While one lives, the console's own buffer is this process's standard output, in colors of the test's
// choosing; at its end the console is given back as it was, and the platform layer has forgotten it.
class OnConsole {
public:
    explicit OnConsole(WORD colors = bright_white_on_blue)
        : out_(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr)),
          std_out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
          code_page_(::GetConsoleOutputCP())
    {
        EXPECT_TRUE(out_);
        ::GetConsoleMode(out_.get(), &mode_);
        ::GetConsoleScreenBufferInfo(out_.get(), &info_);
        ::SetStdHandle(STD_OUTPUT_HANDLE, out_.get());
        EXPECT_TRUE(::SetConsoleTextAttribute(out_.get(), colors));
        blank_console();
    }
    ~OnConsole()
    {
        forget_console();
        ::SetConsoleScreenBufferSize(out_.get(), info_.dwSize);
        ::SetConsoleTextAttribute(out_.get(), info_.wAttributes);
        ::SetConsoleMode(out_.get(), mode_);
        ::SetConsoleOutputCP(code_page_);
        ::SetStdHandle(STD_OUTPUT_HANDLE, std_out_);
    }
    OnConsole(const OnConsole&) = delete;
    OnConsole& operator=(const OnConsole&) = delete;

    HANDLE get() const { return out_.get(); }
    CONSOLE_SCREEN_BUFFER_INFO info() const
    {
        CONSOLE_SCREEN_BUFFER_INFO now{};
        EXPECT_TRUE(::GetConsoleScreenBufferInfo(out_.get(), &now));
        return now;
    }
    // Characters and attributes of count cells from a column of a row of the window.
    std::wstring text(int column, int row, std::size_t count) const
    {
        std::wstring text(count, L'\0');
        DWORD n = 0;
        ::ReadConsoleOutputCharacterW(out_.get(), text.data(), static_cast<DWORD>(count), at(column, row), &n);
        text.resize(n);
        return text;
    }
    std::vector<WORD> attributes(int column, int row, std::size_t count) const
    {
        std::vector<WORD> attributes(count);
        DWORD n = 0;
        ::ReadConsoleOutputAttribute(out_.get(), attributes.data(), static_cast<DWORD>(count), at(column, row), &n);
        attributes.resize(n);
        return attributes;
    }
    COORD at(int column, int row) const
    {
        return {static_cast<SHORT>(column), static_cast<SHORT>(info().srWindow.Top + row)};
    }

private:
    Handle out_;
    HANDLE std_out_;
    UINT code_page_;
    DWORD mode_ = 0;
    CONSOLE_SCREEN_BUFFER_INFO info_{};
};

}  // namespace

TEST(Console, ColorsAsTheCellsAttributes)
{
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    const OnConsole console;
    forget_console(true);
    prepare_console();
    const struct {
        std::vector<std::string> writes;
        std::wstring text;
        std::vector<WORD> attributes;
    } cases[] = {
        // A directory's line: its color, then the plain color after it.
        {{"\x1b[1;33;93;44mDIR\x1b[0;37;40m x"},
         L"DIR x",
         {bright_yellow_on_blue, bright_yellow_on_blue, bright_yellow_on_blue, white, white}},
        // The reset, with its numbers or without, is the console's own colors.
        {{"\x1b[0;31;40mR\x1b[0mN\x1b[mM"}, L"RNM", {FOREGROUND_RED, bright_white_on_blue, bright_white_on_blue}},
        // Bold alone is the bright color, and so is the bright color alone.
        {{"\x1b[0;32;40m\x1b[1mG\x1b[0;93;44mY"},
         L"GY",
         {FOREGROUND_GREEN | FOREGROUND_INTENSITY, bright_yellow_on_blue}},
        // Sequences cut between the output buffer's writes.
        {{"\x1b[1;3", "3;93;44mY\x1b", "[0mZ"}, L"YZ", {bright_yellow_on_blue, bright_white_on_blue}},
        // Sequences the program does not write are dropped, never shown.
        {{"A\x1b[?25lB\x1b[5nC\x1b"
          "7D\x1b[3;4rE\x1b[?2",
          "5hF"},
         L"ABCDEF",
         std::vector<WORD>(6, bright_white_on_blue)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(write_out("\x1b[0m\x1b[4;1H"), 0);
        for (const std::string& bytes : c.writes)
            ASSERT_EQ(write_out(bytes), 0);
        EXPECT_EQ(console.text(0, 3, c.text.size()), c.text) << c.writes[0];
        EXPECT_EQ(console.attributes(0, 3, c.text.size()), c.attributes) << c.writes[0];
    }
    // Every color of the palette: the foreground is the PC attribute its index counts (f00 is grey, like
    // f08), the background the PC attribute of its ANSI color.
    constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int background = 0; background < 8; ++background)
        for (int index = 0; index < 16; ++index) {
            ASSERT_EQ(write_out("\x1b[5;1H"), 0);
            ASSERT_EQ(write_out(palette::make(background, index)), 0);
            ASSERT_EQ(write_out("x"), 0);
            const int expected = pc_of_ansi[background] << 4 | (index == 0 && background == 0 ? 8 : index);
            EXPECT_EQ(console.attributes(0, 4, 1), std::vector<WORD>{static_cast<WORD>(expected)})
                << "background " << background << ", index " << index;
        }
    // Given back, the console has its own colors again.
    ASSERT_EQ(write_out("\x1b[1;33;93;44m"), 0);
    EXPECT_EQ(console.info().wAttributes, bright_yellow_on_blue);
    restore_console();
    EXPECT_EQ(console.info().wAttributes, bright_white_on_blue);
}

TEST(Console, ErasesAndCursorMovesOnTheConsole)
{
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    const OnConsole console;
    forget_console(true);
    prepare_console();
    const CONSOLE_SCREEN_BUFFER_INFO info = console.info();
    const int cols = info.dwSize.X, rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const auto cells = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);

    // The screen's clear: blanks in the current colors, the cursor where it was until the program
    // homes it.
    DWORD n = 0;
    ASSERT_TRUE(::FillConsoleOutputCharacterW(console.get(), L'x', static_cast<DWORD>(cells), console.at(0, 0), &n));
    ASSERT_EQ(write_out("\x1b[3;7H\x1b[0;37;44m\x1b[2J"), 0);
    EXPECT_EQ(console.text(0, 0, cells), std::wstring(cells, L' '));
    EXPECT_EQ(console.attributes(0, 0, cells), std::vector<WORD>(cells, white_on_blue));
    EXPECT_EQ(console.info().dwCursorPosition.X, 6);
    ASSERT_EQ(write_out("\x1b[H"), 0);
    EXPECT_EQ(console.info().dwCursorPosition.X, 0);
    EXPECT_EQ(console.info().dwCursorPosition.Y, info.srWindow.Top);

    // ESC [ J: from the cursor to the screen's end, in the colors set then; what is before it stays.
    ASSERT_TRUE(::FillConsoleOutputCharacterW(console.get(), L'x', static_cast<DWORD>(cells), console.at(0, 0), &n));
    ASSERT_EQ(write_out("\x1b[0;30;47m\x1b[3;2H\x1b[J"), 0);
    EXPECT_EQ(console.text(0, 1, static_cast<std::size_t>(cols) + 1), std::wstring(cols + 1, L'x'));
    EXPECT_EQ(console.attributes(0, 2, 1), std::vector<WORD>{white_on_blue});
    const std::size_t erased = cells - static_cast<std::size_t>(cols) * 2 - 1;
    EXPECT_EQ(console.text(1, 2, erased), std::wstring(erased, L' '));
    EXPECT_EQ(console.attributes(1, 2, erased),
              std::vector<WORD>(erased, BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE));

    // Where the cursor goes; a negative column or row counts from the screen's far edge.
    const struct {
        std::string_view bytes;
        int column, row;
        std::wstring_view text;
    } moves[] = {
        {"\x1b[3;5HX", 4, 2, L"X"},
        {"\x1b[4;6fY", 5, 3, L"Y"},
        {"\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[DZ", 11, 8, L"Z"},
        {"\x1b[2;2H\x1b[99A\x1b[99DW", 0, 0, L"W"},  // no further than the screen's edge
        {"\x1b[99;999H\x1b[3DE", -4, -1, L"E"},
        {"\x1b[6;1H\x1b[sAB\x1b[5;9H\x1b[uC", 0, 5, L"CB"},
    };
    for (const auto& m : moves) {
        ASSERT_EQ(write_out("\x1b[0m\x1b[2J"), 0);
        ASSERT_EQ(write_out(m.bytes), 0);
        const int column = m.column < 0 ? cols + m.column : m.column, row = m.row < 0 ? rows + m.row : m.row;
        EXPECT_EQ(console.text(column, row, m.text.size()), m.text) << m.bytes.substr(1);
    }
}

// A line exactly as wide as the buffer takes one row, as the pages count it, both where the console
// takes escape sequences and where it gets the attributes; and the buffer's width is the screen's,
// however narrow its window.
TEST(Console, LineAsWideAsTheBufferTakesOneRow)
{
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    for (const bool attributes : {false, true}) {
        SCOPED_TRACE(attributes ? "attributes" : "escape sequences");
        const OnConsole console;
        const CONSOLE_SCREEN_BUFFER_INFO info = console.info();
        const int window_cols = info.srWindow.Right - info.srWindow.Left + 1;
        const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        ASSERT_TRUE(::SetConsoleScreenBufferSize(console.get(), {static_cast<SHORT>(window_cols + 20), info.dwSize.Y}));
        ASSERT_EQ(console.info().srWindow.Right - console.info().srWindow.Left + 1, window_cols);
        const int cols = window_cols + 20;
        EXPECT_EQ(screen_size().cols, cols);
        EXPECT_EQ(screen_size().rows, rows);

        forget_console(attributes);
        prepare_console();
        const ConsoleState during = console_state();
        EXPECT_EQ(during.mode & (ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN),
                  attributes ? 0u : ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
        ASSERT_TRUE(::SetConsoleCursorPosition(console.get(), console.at(0, 3)));
        // Where the console wraps the moment the last cell is filled, a color in between must not
        // make the line feed a second row.
        const std::string line(static_cast<std::size_t>(cols), 'x');
        ASSERT_EQ(write_out(line + (attributes ? "\x1b[0;37;40m\nnext" : "\nnext")), 0);
        EXPECT_EQ(console.text(0, 3, line.size()), std::wstring(line.size(), L'x'));
        EXPECT_EQ(console.text(0, 4, 4), L"next");
        EXPECT_EQ(console.info().dwCursorPosition.X, 4);
        // A line one longer wraps: its last character on the next row, the line feed after it.
        ASSERT_EQ(write_out("\n" + line + "y\nlast"), 0);
        EXPECT_EQ(console.text(0, 6, 2), L"y ");
        EXPECT_EQ(console.text(0, 7, 4), L"last");
        restore_console();
        EXPECT_EQ(console_state().mode & DISABLE_NEWLINE_AUTO_RETURN, 0u) << "the mode is given back";
    }
}

// A pipe gets the program's bytes as they are, whatever the console takes: no sequence carried out,
// no line feed made CR LF.
TEST(Console, PipeGetsTheBytesAsTheyAre)
{
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    for (const bool attributes : {false, true}) {
        SCOPED_TRACE(attributes ? "attributes" : "escape sequences");
        const OnConsole console;
        forget_console(attributes);
        prepare_console();
        HANDLE r, w;
        ASSERT_TRUE(::CreatePipe(&r, &w, nullptr, 1 << 16));
        const Handle read_end{r}, write_end{w};
        const std::string bytes = "\x1b[1;33;93;44mDIR\x1b[0;37;40m x\n\x1b[2J\x1b[H\x1b[0m\x1b[J";
        ::SetStdHandle(STD_OUTPUT_HANDLE, w);
        EXPECT_EQ(write_out(bytes), 0);
        ::SetStdHandle(STD_OUTPUT_HANDLE, console.get());
        // Only what is there: bytes that went elsewhere must not leave the test waiting on an empty pipe.
        DWORD waiting = 0, n = 0;
        ASSERT_TRUE(::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &waiting, nullptr));
        std::string got(waiting, '\0');
        if (waiting > 0) {
            ASSERT_TRUE(::ReadFile(read_end.get(), got.data(), waiting, &n, nullptr));
        }
        got.resize(n);
        EXPECT_EQ(got, bytes);
    }
}

// A Ctrl+C while the program writes colors, at whatever moment it comes, leaves the console with its
// own colors, code page and mode: nothing the program writes after the handler comes through.
TEST(Console, InterruptGivesTheColorsBackWhileTheProgramWrites)
{
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    const OnConsole console;
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    const ConsoleState before = console_state();
    keep_on_ctrl_c();  // before the program's handler, which is then called first
    forget_console(true);
    prepare_console();
    write_on_interrupt("\x1b[0m");
    std::atomic<int> writes{0};
    std::atomic<bool> stop{false};
    std::thread program([&] {
        while (!stop) {
            write_out("\x1b[1;33;93;44mDIR\x1b[0;37;40m x\n");
            ++writes;
        }
    });
    while (writes == 0)
        std::this_thread::yield();
    EXPECT_EQ(console_state().code_page, 850u);
    press_ctrl_c();
    EXPECT_EQ(::WaitForSingleObject(own_ctrl_c, program_time_ms), WAIT_OBJECT_0);
    // Writes begun after the handler ended too.
    const int seen = writes;
    while (writes < seen + 2)
        std::this_thread::yield();
    stop = true;
    program.join();
    EXPECT_EQ(console_state(), before);
    EXPECT_EQ(console_text().find(L"[1;33"), std::wstring::npos) << "a sequence shown as text";
    write_on_interrupt({});
}

TEST(Console, AKeyWatchTakesTheKeysPressedAndIsWokenAtOnce)
{
    // The keys a listing that waits on a share reads on a thread of its own: each press, and a wake
    // from another thread ends its wait however long it was to be.
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    const Handle in{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr)};
    ASSERT_EQ(key_presses_waiting(in.get()), "");
    // Wine's console may drop the first input written after another test gave it back: pressed
    // until it is there.
    for (int tries = 0; tries < 5 && key_presses_waiting(in.get()).empty(); ++tries)
        press('X', L'x');
    ASSERT_EQ(key_presses_waiting(in.get()), " key 88 char 120");
    KeyWatch watch("");
    ASSERT_TRUE(watch.watching());
    press('Q', L'q');
    EXPECT_EQ(watch.next(10000), 'x');
    EXPECT_EQ(watch.next(10000), 'q');
    EXPECT_EQ(watch.next(0), no_key_yet);
    std::thread waker([&watch] { watch.wake(); });
    EXPECT_EQ(watch.next(600000), no_key_yet);
    waker.join();
    EXPECT_EQ(watch.next(600000), no_key_yet) << "woken for good";
}

TEST(Console, StandardErrorOnTheConsoleIsItsLettersWhateverTheCodePage)
{
    // Under chcp 65001 a report's code page 850 bytes would show as other letters: the console gets
    // UTF-16.
    if (!console_test())
        GTEST_SKIP() << "needs a console (KW_CONSOLE_TEST)";
    const UINT page = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(65001);
    const Handle out{::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr)};
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(out.get(), &info));
    const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD n = 0;
    ::FillConsoleOutputCharacterW(out.get(), L' ', cells, {0, 0}, &n);
    const HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, out.get());
    write_err(
        "kv: J\x81rgen ge\x94"
        "ffnet\n");
    ::SetStdHandle(STD_ERROR_HANDLE, saved);
    ::SetConsoleOutputCP(page);
    std::wstring text(cells, L' ');
    ::ReadConsoleOutputCharacterW(out.get(), text.data(), cells, {0, 0}, &n);
    EXPECT_NE(text.find(L"kv: J\u00fcrgen ge\u00f6ffnet"), std::wstring::npos);
}
