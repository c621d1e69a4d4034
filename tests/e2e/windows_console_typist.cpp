// Types at a Windows program through its console, for the console test under wine: for each case
// of its table it starts the program with the console as standard input and files as standard
// output and error, writes the case's keys into the console's input buffer as key events (Ctrl-Z
// among them, as a key event with the character U+001A), waits for the program to end, and holds
// what it wrote against what it must write.
//   kestrilon_console_typist.exe PROGRAM REPORT
// It must run in a console. Each case gives one line in the file REPORT: "ok NAME", or "FAILED
// NAME" with what went wrong. The exit status is 0 when every case passed, 1 when one failed, and
// 120 to 122 for its own failures (usage, no console, a program that cannot be started).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "event_lines.h"

namespace {

constexpr int kUsage = 120;
constexpr int kNoConsole = 121;
constexpr int kNoStart = 122;

constexpr DWORD kCaseTimeoutMs = 15000;

constexpr wchar_t kEnter = L'\r';
constexpr wchar_t kCtrlZ = 0x1A;

using kestrilon::e2e::event_line;
using kestrilon::e2e::records;

const std::string kSurrogateNotice =
    "kestrilon: skipping unparseable line: Windows stdin in console mode does not support "
    "non-UTF-16 input; encountered unpaired surrogate\n";

std::wstring widened(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

struct Case {
  const char* name;
  std::wstring keys;
  std::string out;
  std::string err;
};

// The Ctrl-Z rules as a user meets them: Ctrl-Z at the start of a line ends the input, after
// text it hands the text over without a line end, and a high surrogate before it waits for its
// low half from the next read.
std::vector<Case> cases() {
  const std::wstring event_a = widened(event_line("a"));
  return {
      {"CtrlZAtLineStart", {kCtrlZ}, "", ""},
      {"CtrlZAfterALine", event_a + kEnter + kCtrlZ, records("a"), ""},
      {"CtrlZMidLine",
       widened("{\"type\":\"event\",") + kCtrlZ + widened("\"envelope\":\"a\"}") + kEnter + kCtrlZ,
       records("a"), ""},
      {"CtrlZAfterAPartialLineThreeTimes", event_a + kCtrlZ + kCtrlZ + kCtrlZ, records("a"), ""},
      {"PairSplitByCtrlZ",
       widened("{\"type\":\"event\",\"envelope\":\"x") + L"\xD83D" + kCtrlZ + L"\xDE00" +
           widened("\"}") + kEnter + kCtrlZ,
       records("x\xF0\x9F\x98\x80"), ""},
      {"LoneHighSurrogateBeforeCtrlZ",
       widened(event_line("ab")) + L"\xD83D" + kCtrlZ + kCtrlZ + kCtrlZ, "", kSurrogateNotice},
      {"LoneHighSurrogateInAStringBeforeCtrlZ",
       widened("{\"type\":\"event\",\"envelope\":\"ab") + L"\xD83D" + kCtrlZ + kCtrlZ + kCtrlZ, "",
       kSurrogateNotice},
      {"LoneHighSurrogateAloneBeforeCtrlZ", std::wstring(L"\xD83D") + kCtrlZ + kCtrlZ + kCtrlZ, "",
       kSurrogateNotice},
  };
}

// Key events for `keys`: a press and a release each, Ctrl held for the control characters.
std::vector<INPUT_RECORD> key_events(const std::wstring& keys) {
  std::vector<INPUT_RECORD> events;
  for (const wchar_t unit : keys) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD event{};
      event.EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = event.Event.KeyEvent;
      key.bKeyDown = down;
      key.wRepeatCount = 1;
      key.uChar.UnicodeChar = unit;
      if (unit == kEnter) {
        key.wVirtualKeyCode = VK_RETURN;
      } else if (unit < 0x20) {
        key.wVirtualKeyCode = static_cast<WORD>('A' + unit - 1);
        key.dwControlKeyState = LEFT_CTRL_PRESSED;
      }
      events.push_back(event);
    }
  }
  return events;
}

HANDLE new_output_file(std::string& path) {
  char directory[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  if (GetTempPathA(sizeof directory, directory) == 0) return INVALID_HANDLE_VALUE;
  if (GetTempFileNameA(directory, "kes", 0, name) == 0) return INVALID_HANDLE_VALUE;
  path = name;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string file_text(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
    std::fclose(file);
  }
  return text;
}

std::string shown(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// Runs one case; gives what went wrong, or nothing.
std::string run_case(const char* program, HANDLE console_input, const Case& c) {
  FlushConsoleInputBuffer(console_input);
  std::string out_path;
  std::string err_path;
  HANDLE out = new_output_file(out_path);
  HANDLE err = new_output_file(err_path);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) return "cannot make the files";

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = console_input;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string command_line = std::string("\"") + program + "\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "typist: cannot start %s (error %lu)\n", program, GetLastError());
    std::exit(kNoStart);
  }
  CloseHandle(process.hThread);
  CloseHandle(out);
  CloseHandle(err);

  const std::vector<INPUT_RECORD> events = key_events(c.keys);
  DWORD written = 0;
  std::string failure;
  if (!WriteConsoleInputW(console_input, events.data(), static_cast<DWORD>(events.size()),
                          &written) ||
      written != events.size()) {
    failure = "WriteConsoleInputW failed (error " + std::to_string(GetLastError()) + ")";
  }
  DWORD status = 0;
  if (WaitForSingleObject(process.hProcess, kCaseTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (failure.empty()) failure = "the program did not end by itself";
  } else if (GetExitCodeProcess(process.hProcess, &status) && status != 0 && failure.empty()) {
    failure = "exit status " + std::to_string(status);
  }
  CloseHandle(process.hProcess);

  const std::string got_out = file_text(out_path);
  const std::string got_err = file_text(err_path);
  DeleteFileA(out_path.c_str());
  DeleteFileA(err_path.c_str());
  if (failure.empty() && (got_out != c.out || got_err != c.err)) failure = "wrong output";
  if (failure.empty()) return "";
  return failure + "; output " + shown(got_out) + " (expected " + shown(c.out) + "), error " +
         shown(got_err) + " (expected " + shown(c.err) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM REPORT\n", argv[0]);
    return kUsage;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE console_input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (console_input == INVALID_HANDLE_VALUE || !GetConsoleMode(console_input, &mode)) {
    std::fprintf(stderr, "typist: no console to type at\n");
    return kNoConsole;
  }
  FILE* report = std::fopen(argv[2], "wb");
  if (report == nullptr) {
    std::fprintf(stderr, "typist: cannot write %s\n", argv[2]);
    return kUsage;
  }
  int status = 0;
  for (const Case& c : cases()) {
    const std::string failure = run_case(argv[1], console_input, c);
    if (failure.empty()) {
      std::fprintf(report, "ok %s\n", c.name);
    } else {
      std::fprintf(report, "FAILED %s: %s\n", c.name, failure.c_str());
      status = 1;
    }
    std::fflush(report);
  }
  std::fclose(report);
  return status;
}
