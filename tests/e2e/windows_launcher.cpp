// Starts a Windows program with chosen standard handles, for the end-to-end tests of the Windows
// build: handles such as NULL, INVALID_HANDLE_VALUE, a closed handle or a file opened the wrong
// way round can only be given to a process by its Windows parent.
//   kestrilon_e2e_launcher.exe PROGRAM INPUT OUTPUT ERROR [ARGUMENT...]
// Each of INPUT, OUTPUT and ERROR is one of
//   inherit     the launcher's own handle of that stream
//   null        NULL
//   invalid     INVALID_HANDLE_VALUE
//   closed      the value of a handle that was closed before the start
//   read-only   a new empty file opened for reading only
//   write-only  a new empty file opened for writing only
//   directory   the current directory
// The ARGUMENTs go to the program, each in double quotes (none may hold one, or end in a
// backslash). The launcher waits for the program and exits with its exit status; 120 to 123 are its
// own failures (usage, a handle that cannot be made, a program that cannot be started).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 120;
constexpr int kNoHandle = 121;
constexpr int kNoStart = 122;
constexpr int kNoWait = 123;

// Files made for the run, deleted once the program has ended.
std::vector<std::string> made_files;

HANDLE open_temporary_file(DWORD access) {
  char directory[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  if (GetTempPathA(sizeof directory, directory) == 0) return INVALID_HANDLE_VALUE;
  if (GetTempFileNameA(directory, "kes", 0, path) == 0) return INVALID_HANDLE_VALUE;
  made_files.emplace_back(path);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A handle value that nothing in the program will own: the handle is closed before the start,
// and enough handles are held open around it that the program, which inherits none of them and
// opens only a few of its own, does not reach its value.
HANDLE closed_handle() {
  static std::vector<HANDLE> ballast;
  for (int i = 0; i < 256; ++i) {
    ballast.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  }
  HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(handle);
  return handle;
}

bool make_handle(const char* requested, DWORD which, HANDLE& handle) {
  const std::string kind = requested;
  if (kind == "inherit") {
    HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) {
      handle = own;
      return true;
    }
    return DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &handle, 0, TRUE,
                           DUPLICATE_SAME_ACCESS) != 0;
  }
  if (kind == "null") {
    handle = nullptr;
    return true;
  }
  if (kind == "invalid") {
    handle = INVALID_HANDLE_VALUE;
    return true;
  }
  if (kind == "closed") {
    handle = closed_handle();
    return true;
  }
  if (kind == "read-only" || kind == "write-only") {
    handle = open_temporary_file(kind == "read-only" ? GENERIC_READ : GENERIC_WRITE);
    return handle != INVALID_HANDLE_VALUE;
  }
  if (kind == "directory") {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // A directory opens only with backup semantics.
    handle = CreateFileA(".", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inheritable, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  }
  std::fprintf(stderr, "launcher: unknown handle kind %s\n", requested);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PROGRAM INPUT OUTPUT ERROR [ARGUMENT...]\n", argv[0]);
    return kUsage;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* const slots[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  // Closed handles are made last, so that no other handle made here takes their value.
  for (const bool closed : {false, true}) {
    for (int n = 0; n < 3; ++n) {
      if ((std::strcmp(argv[2 + n], "closed") == 0) != closed) continue;
      if (!make_handle(argv[2 + n], which[n], *slots[n])) {
        std::fprintf(stderr, "launcher: cannot make the handles (error %lu)\n", GetLastError());
        return kNoHandle;
      }
    }
  }

  std::string command_line = std::string("\"") + argv[1] + "\"";
  for (int n = 5; n < argc; ++n) command_line += std::string(" \"") + argv[n] + "\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "launcher: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return kNoStart;
  }
  CloseHandle(process.hThread);
  DWORD status = 0;
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &status)) {
    return kNoWait;
  }
  CloseHandle(process.hProcess);
  for (const std::string& path : made_files) DeleteFileA(path.c_str());
  return static_cast<int>(status);
}
