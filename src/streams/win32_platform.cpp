// The Win32 platform: single reads and writes of the standard handles, and the console text rules
// for a handle that is a console.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "streams/console.h"
#include "streams/platform.h"
#include "streams/stream_error.h"

namespace kestrilon::streams {
namespace {

// One call never moves more than this; the callers' loops move the rest.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

StreamError platform_error(DWORD code) {
  StreamErrorKind kind = StreamErrorKind::Other;
  switch (code) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    // What a write gives when the reader of a pipe has disconnected rather than closed its end
    // (a named pipe; wine's pipes too): the consumer has gone all the same.
    case ERROR_PIPE_NOT_CONNECTED:
      kind = StreamErrorKind::BrokenPipe;
      break;
    case ERROR_INVALID_HANDLE:
      kind = StreamErrorKind::InvalidHandle;
      break;
    default:
      break;
  }
  return StreamError::platform(static_cast<std::int32_t>(code), kind);
}

StreamError last_platform_error() {
  return platform_error(GetLastError());
}

DWORD transfer_size(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kMaxTransfer));
}

// `text` (UTF-8) as the UTF-16 that the wide calls take, or the error for bytes that are not
// UTF-8.
Result<std::wstring, StreamError> wide_text(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return Failure{last_platform_error()};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units);
  return wide;
}

// `units` (UTF-16) as UTF-8. Without WC_ERR_INVALID_CHARS a lone surrogate, which a Windows name
// may hold, becomes U+FFFD: such a name can be shown, and is looked for as shown.
std::string utf8_text(std::wstring_view units) {
  if (units.empty()) return std::string();
  const int length = static_cast<int>(std::min<std::size_t>(units.size(), INT_MAX));
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

// The longest path, terminating zero included, that the file calls take without the `\\?\`
// prefix where the system has not enabled long paths; a directory's path must leave room for an
// 8.3 name after it.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// `name` (UTF-8, as the user gave it) as the UTF-16 path that the file calls take. A name too long
// for them becomes the full path with the `\\?\` prefix (`\\?\UNC\` for a share), which takes
// paths of up to 32767 units whether long paths are enabled or not; the prefix turns off the calls'
// own reading of the path, so GetFullPathNameW does that first (`/` to `\`, `.` and `..`). A
// shorter name, a device (`CON`, `NUL`) among them, passes as given.
Result<std::wstring, StreamError> win32_path(std::string_view name) {
  auto wide = wide_text(name);
  if (!wide) return Failure{wide.error()};
  std::wstring& path = wide.value();
  if (path.size() + 1 < kShortPathLimit || path.starts_with(L"\\\\?\\") ||
      path.starts_with(L"\\\\.\\")) {
    return std::move(path);
  }
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return Failure{last_platform_error()};
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return Failure{last_platform_error()};
  full.resize(length);
  if (full.size() + 1 < kShortPathLimit) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Where the last part of a path begins: after its last `\` or `/`, or after a drive's `X:`.
std::size_t last_part_begins(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// Whether two names go in this order: as `dir` lists them on NTFS, letters compared without case
// (the system's upper-case table, as the file system compares names), and names that differ
// only in case, which a directory that is case-sensitive can hold, in the order of their units.
bool comes_before(const std::wstring& a, const std::wstring& b) {
  const int length_a = static_cast<int>(std::min<std::size_t>(a.size(), INT_MAX));
  const int length_b = static_cast<int>(std::min<std::size_t>(b.size(), INT_MAX));
  const int folded = CompareStringOrdinal(a.data(), length_a, b.data(), length_b, TRUE);
  if (folded != CSTR_EQUAL) return folded == CSTR_LESS_THAN;
  return a < b;
}

// The standard handle fetched anew, as the process's handles may be replaced while it runs.
// Nothing (a process started without that stream) and an invalid handle are both the
// invalid-handle case, with its code.
Result<HANDLE, StreamError> standard_handle(StandardStream stream) {
  DWORD which = STD_INPUT_HANDLE;
  if (stream == StandardStream::Output) which = STD_OUTPUT_HANDLE;
  if (stream == StandardStream::Error) which = STD_ERROR_HANDLE;
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return Failure{platform_error(ERROR_INVALID_HANDLE)};
  return handle;
}

// Whether a standard handle is a console, asked of the platform once per handle value. A
// console check costs far more than a read or write of a pipe or file under some platforms
// (about 24 us under wine), and the answer cannot change while the handle value stays: only
// replacing the standard handle, which gives a new value, can make it a console or not.
class HandleKind {
 public:
  bool is_console(HANDLE handle) {
    if (handle != known_) {
      DWORD mode = 0;
      console_ = GetConsoleMode(handle, &mode) != 0;
      known_ = handle;
    }
    return console_;
  }

 private:
  HANDLE known_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
};

Result<std::size_t, StreamError> write_file(HANDLE handle, std::span<const char> bytes) {
  DWORD written = 0;
  if (!WriteFile(handle, bytes.data(), transfer_size(bytes.size()), &written, nullptr)) {
    return Failure{last_platform_error()};
  }
  return std::size_t{written};
}

// Whether `handle` is a socket: GetFileType counts one as a pipe, but it is not a pipe that
// GetNamedPipeInfo knows. Asked only after a failed write, so it costs nothing on the way.
bool is_socket(HANDLE handle) {
  DWORD flags = 0;
  return GetFileType(handle) == FILE_TYPE_PIPE &&
         !GetNamedPipeInfo(handle, &flags, nullptr, nullptr, nullptr);
}

// WSAECONNRESET: the name Winsock gives a reset connection.
constexpr DWORD kWsaConnectionReset = 10054;

// A write to a stream socket whose reader reset the connection fails with ERROR_NETNAME_DELETED
// (the reset as the file calls report it) or WSAECONNRESET: the consumer has gone, as when a pipe
// breaks. Only on a socket: the first code from a file on a network share is a failure like any.
Result<std::size_t, StreamError> write_output_handle(HANDLE handle, std::span<const char> bytes) {
  auto written = write_file(handle, bytes);
  if (written) return written;
  const std::int32_t code = written.error().code();
  if ((code == ERROR_NETNAME_DELETED || code == static_cast<std::int32_t>(kWsaConnectionReset)) &&
      is_socket(handle)) {
    return Failure{StreamError::platform(code, StreamErrorKind::BrokenPipe)};
  }
  return written;
}

// Whether `file` is a file on a disk that standard output or standard error writes to: the same
// volume and the same file index. Only a file on a disk grows with what is written to it; a
// console or the null device that the run reads and writes is no loop.
bool is_written_by_the_run(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION input{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &input)) {
    return false;
  }
  for (const StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
    const auto handle = standard_handle(stream);
    BY_HANDLE_FILE_INFORMATION written{};
    if (handle && GetFileType(handle.value()) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handle.value(), &written) &&
        written.dwVolumeSerialNumber == input.dwVolumeSerialNumber &&
        written.nFileIndexHigh == input.nFileIndexHigh &&
        written.nFileIndexLow == input.nFileIndexLow) {
      return true;
    }
  }
  return false;
}

// The console calls on one console handle.
class HandleConsole final : public ConsoleApi {
 public:
  explicit HandleConsole(HANDLE handle) : handle_(handle) {}

  Result<std::size_t, StreamError> read_console(std::span<Utf16Unit> units,
                                                std::uint32_t wakeup_mask) override {
    CONSOLE_READCONSOLE_CONTROL control{};
    control.nLength = sizeof(control);
    control.dwCtrlWakeupMask = wakeup_mask;
    DWORD read = 0;
    // A successful read leaves the last error as it was; clearing it first keeps a stale
    // ERROR_OPERATION_ABORTED from making a read look interrupted.
    SetLastError(ERROR_SUCCESS);
    const BOOL done =
        ReadConsoleW(handle_, units.data(), transfer_size(units.size()), &read, &control);
    last_error_ = GetLastError();
    if (!done) return Failure{platform_error(last_error_)};
    return std::size_t{read};
  }

  std::uint32_t last_error() const override { return last_error_; }

  Result<std::size_t, StreamError> write_console(std::span<const Utf16Unit> units) override {
    DWORD written = 0;
    if (!WriteConsoleW(handle_, units.data(), transfer_size(units.size()), &written, nullptr)) {
      return Failure{last_platform_error()};
    }
    return std::size_t{written};
  }

  std::uint32_t output_code_page() const override { return GetConsoleOutputCP(); }

  Result<std::size_t, StreamError> write_bytes(std::span<const char> bytes) override {
    return write_file(handle_, bytes);
  }

 private:
  HANDLE handle_;
  DWORD last_error_ = ERROR_SUCCESS;
};

class Win32Platform final : public Platform {
 public:
  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override {
    const auto handle = standard_handle(stream);
    if (!handle) return Failure{handle.error()};
    if (input_kind_.is_console(handle.value())) {
      HandleConsole console(handle.value());
      return read_console_input(console, input_, buffer);
    }
    DWORD read = 0;
    // A pipe whose writer has gone fails with ERROR_BROKEN_PIPE, which the reader takes as the
    // end of input.
    if (!ReadFile(handle.value(), buffer.data(), transfer_size(buffer.size()), &read, nullptr)) {
      return Failure{last_platform_error()};
    }
    return std::size_t{read};
  }

  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override {
    const auto handle = standard_handle(stream);
    if (!handle) return Failure{handle.error()};
    HandleKind& kind = stream == StandardStream::Error ? error_kind_ : output_kind_;
    if (kind.is_console(handle.value())) {
      HandleConsole console(handle.value());
      return write_console_output(console, stream == StandardStream::Error ? error_ : output_,
                                  bytes);
    }
    return write_output_handle(handle.value(), bytes);
  }

  // No call here reports WouldBlock: there is nothing to wait for.
  Result<Done, StreamError> wait_until_ready(StandardStream) override { return Done{}; }

  bool is_terminal(StandardStream stream) override {
    const auto handle = standard_handle(stream);
    if (!handle) return false;
    HandleKind& kind = stream == StandardStream::Input    ? input_kind_
                       : stream == StandardStream::Output ? output_kind_
                                                          : error_kind_;
    return kind.is_console(handle.value());
  }

  // cmd and PowerShell pass a wildcard on as typed, and the program's start-up expands none; the
  // file calls match them as `dir` does (which takes a file's 8.3 name into account too).
  std::vector<std::string> expand_wildcards(std::string_view pattern) override {
    const std::size_t last_part = last_part_begins(pattern);
    if (pattern.find_first_of("*?", last_part) == std::string_view::npos) return {};
    auto path = win32_path(pattern);
    if (!path) return {};
    WIN32_FIND_DATAW found{};
    // A pattern that matches nothing, or whose directory cannot be listed, is left to open_file,
    // which names what is wrong.
    HANDLE search = FindFirstFileExW(path.value().c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::vector<std::wstring> names;
    do {
      const std::wstring_view name(found.cFileName);
      if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(), comes_before);
    std::vector<std::string> matches;
    matches.reserve(names.size());
    for (const std::wstring& name : names) {
      matches.push_back(std::string(pattern.substr(0, last_part)) + utf8_text(name));
    }
    return matches;
  }

  bool input_is_output() override {
    const auto handle = standard_handle(StandardStream::Input);
    return handle && is_written_by_the_run(handle.value());
  }

  Result<FileHandle, StreamError> open_file(std::string_view name) override {
    auto path = win32_path(name);
    if (!path) return Failure{path.error()};
    // Others may go on reading, writing, renaming or deleting the file while it is checked, as
    // they may while a POSIX process reads it.
    HANDLE file = CreateFileW(
        path.value().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failure{last_platform_error()};
    if (is_written_by_the_run(file)) {
      CloseHandle(file);
      return Failure{StreamError::fixed(FixedError::InputIsOutput)};
    }
    OpenFile opened{file, nullptr};
    // A console (`CON`) is read by the console rules, as standard input at a console is:
    // ReadFile would give the bytes in the console's code page.
    DWORD mode = 0;
    if (GetConsoleMode(file, &mode)) opened.console = std::make_unique<ConsoleInputState>();
    // The handle a caller holds is a slot of this table, so no handle travels as an integer.
    auto slot = std::find_if(open_files_.begin(), open_files_.end(),
                             [](const OpenFile& taken) { return taken.handle == nullptr; });
    if (slot == open_files_.end()) slot = open_files_.insert(slot, OpenFile{});
    *slot = std::move(opened);
    return FileHandle{slot - open_files_.begin()};
  }

  Result<std::size_t, StreamError> read_file(FileHandle file, std::span<char> buffer) override {
    OpenFile& opened = open_file_slot(file);
    if (opened.console) {
      HandleConsole console(opened.handle);
      return read_console_input(console, *opened.console, buffer);
    }
    DWORD read = 0;
    if (!ReadFile(opened.handle, buffer.data(), transfer_size(buffer.size()), &read, nullptr)) {
      return Failure{last_platform_error()};
    }
    return std::size_t{read};
  }

  void close_file(FileHandle file) override {
    OpenFile& opened = open_file_slot(file);
    CloseHandle(opened.handle);
    opened = OpenFile{};
  }

  std::string error_message(std::int32_t code) const override {
    std::array<wchar_t, 1024> wide{};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, wide.data(),
                                        static_cast<DWORD>(wide.size()), nullptr);
    std::string text = utf8_text(std::wstring_view(wide.data(), length));
    if (text.empty()) return "Unknown error";
    return text;
  }

 private:
  // A file that open_file opened, and what the console rules hold over when it is a console.
  struct OpenFile {
    HANDLE handle = nullptr;
    std::unique_ptr<ConsoleInputState> console;
  };

  OpenFile& open_file_slot(FileHandle file) {
    return open_files_[static_cast<std::size_t>(file.value)];
  }

  // The only state kept between calls: whether each stream's handle is a console, what the
  // console rules hold over for each stream, and the files open_file opened (a closed one's slot
  // is empty until a later file takes it).
  std::vector<OpenFile> open_files_;
  HandleKind input_kind_;
  HandleKind output_kind_;
  HandleKind error_kind_;
  ConsoleInputState input_;
  ConsoleOutputState output_;
  ConsoleOutputState error_;
};

}  // namespace

std::vector<std::string> utf8_arguments(std::span<wchar_t* const> arguments) {
  std::vector<std::string> result;
  result.reserve(arguments.size());
  for (const wchar_t* argument : arguments) result.push_back(utf8_text(argument));
  return result;
}

Platform& system_platform() {
  // No console control handler is installed: Ctrl-C and Ctrl-Break end the process the platform's
  // way, and the console's modes are left as the process found them.
  static Win32Platform platform;
  return platform;
}

}  // namespace kestrilon::streams
