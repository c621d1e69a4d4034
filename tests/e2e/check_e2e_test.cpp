// End-to-end tests of --check with files, of its strict command line, and of the filter's word at
// a terminal about an argument that it ignores.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace kestrilon::e2e {
namespace {

// A directory of input files for one test, removed with everything in it at the test's end.
class InputFiles {
 public:
  InputFiles() {
    std::string pattern = temp_path_template("check");
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    // An unprivileged child must be able to look inside.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~InputFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;

  /// Writes the file `name` (UTF-8) with `bytes`.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / std::filesystem::u8path(name), std::ios::binary) << bytes;
  }
  void make_directory(const std::string& name) const {
    std::filesystem::create_directory(path_ / std::filesystem::u8path(name));
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The platform's words for an error code, as the program under test reports them.
std::string os_error(int posix_code, const char* posix_text, int windows_code,
                     const char* windows_text) {
  return on_windows()
             ? std::string(windows_text) + " (os error " + std::to_string(windows_code) + ")"
             : std::string(posix_text) + " (os error " + std::to_string(posix_code) + ")";
}

std::string not_found() {
  return os_error(2, "No such file or directory", 2, "File not found.");
}

// Runs the program with `arguments` in the files' directory, standard input from /dev/null or,
// when `input` is given, from a pipe that carries it.
RunResult run_in(const InputFiles& files, const std::vector<std::string>& arguments,
                 const std::optional<std::string>& input = std::nullopt) {
  RunOptions options;
  options.command = command_under_test();
  options.command.insert(options.command.end(), arguments.begin(), arguments.end());
  options.working_directory = files.path().string();
  if (!input) {
    options.stdin_kind = StreamKind::DevNull;
    return run_process(options);
  }
  return run_with_input(*input, options);
}

const std::string kNotice = "kestrilon: skipping unparseable line: ";

// The command that runs the program under test with `arguments` through the platform's own shell,
// which makes the redirections in them and expands their wildcards (sh) or passes them on (cmd):
// the program as a user starts it. Empty when the Windows program's own path is not known.
std::vector<std::string> through_shell(const std::string& arguments) {
  const std::vector<std::string> program = command_under_test();
  if (on_windows()) {
    const char* windows_program = std::getenv("KESTRILON_WINDOWS_PROGRAM");
    if (windows_program == nullptr) return {};
    return {program.front(), "cmd", "/c", std::string(windows_program) + " " + arguments};
  }
  std::vector<std::string> command = {"/bin/sh", "-c", "\"$@\" " + arguments, "sh"};
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

// The contents of the file `name` in the files' directory.
std::string contents(const InputFiles& files, const std::string& name) {
  std::ifstream file(files.path() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Lines are counted in each file from 1, every line read counted, and the notices of a named file
// name it as it was given, FILE:LINE:COLUMN: as compilers write them; a file that cannot be
// opened or read gets one line, and checking goes on with the next file. Standard input ("-" or
// no file at all) keeps the form of its notices. The status tells a refused line (1) from an input
// that could not be checked (2), which wins.
TEST(CheckFiles, EachFileInTurn) {
  InputFiles files;
  files.write("a.jsonl", "{\"a\":1}\n\n  [1,]\r\n" + event_line("x") + "\n");
  files.write("b.jsonl", "ab\xff\n{\"x\":\n");
  files.write("good.jsonl", event_line("x") + "\n{\"a\":1}\n");
  files.write("-odd-name.jsonl", "[1,]\n");
  files.write("na\xc3\xafve \xe2\x98\x83.jsonl", "\xc2\xa0{,}\n");
  files.make_directory("captures");
  files.write("captures/c.jsonl", "\n\n{\"a\":01}\n");
  const std::string a_notices = "a.jsonl:3:6: trailing comma\n";
  const std::string b_notices =
      "b.jsonl:1:3: stream did not contain valid UTF-8\nb.jsonl:2:5: EOF while parsing a value\n";
  struct Row {
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    int status;
    std::string err;
  };
  const Row rows[] = {
      {{"--check", "a.jsonl", "b.jsonl"}, {}, 1, a_notices + b_notices},
      {{"--check", "b.jsonl", "a.jsonl"}, {}, 1, b_notices + a_notices},
      {{"--check", "good.jsonl"}, {}, 0, ""},
      {{"--check", "good.jsonl", "good.jsonl"}, {}, 0, ""},
      {{"--check", "a.jsonl", "a.jsonl"}, {}, 1, a_notices + a_notices},
      {{"--check", "captures/c.jsonl"}, {}, 1, "captures/c.jsonl:3:7: invalid number\n"},
      {{"--check", "missing.jsonl"}, {}, 2, "kestrilon: missing.jsonl: " + not_found() + "\n"},
      {{"--check", "missing.jsonl", "a.jsonl", "good.jsonl"},
       {},
       2,
       "kestrilon: missing.jsonl: " + not_found() + "\n" + a_notices},
      {{"--check", "captures"},
       {},
       2,
       "kestrilon: captures: " + os_error(21, "Is a directory", 5, "Access denied.") + "\n"},
      {{"--check", ""},
       {},
       2,
       "kestrilon: : " + os_error(2, "No such file or directory", 3, "Path not found.") + "\n"},
      // Options may follow the files; -n changes nothing, as --check numbers lines already.
      {{"--check", "a.jsonl", "-n"}, {}, 1, a_notices},
      {{"--check", "--", "-odd-name.jsonl"}, {}, 1, "-odd-name.jsonl:1:4: trailing comma\n"},
      {{"--check", "na\xc3\xafve \xe2\x98\x83.jsonl"},
       {},
       1,
       "na\xc3\xafve \xe2\x98\x83.jsonl:1:4: key must be a string\n"},
      // Standard input, named or not, among the files or alone.
      {{"--check"}, "{\"a\":1}\n[1,]\n", 1, kNotice + "trailing comma at line 2 column 4\n"},
      {{"--check", "-"}, "[1,]\n", 1, kNotice + "trailing comma at line 1 column 4\n"},
      {{"--check", "good.jsonl", "-", "a.jsonl"},
       "[1,]\n",
       1,
       kNotice + "trailing comma at line 1 column 4\n" + a_notices},
      {{"--check", "-", "good.jsonl"}, "{\"a\":1}\n", 0, ""},
  };
  for (const Row& row : rows) {
    const RunResult result = run_in(files, row.arguments, row.input);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, row.status)) << shown;
    EXPECT_TRUE(same_bytes(result.out, "")) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
}

// A capture whose lines are meant as events but that the filter passes over: the filter writes
// nothing for it and ends 0, --check gives each line a notice of its own and ends 1.
TEST(CheckFiles, LinesMeantAsEvents) {
  InputFiles files;
  const std::string capture =
      "{\"tpye\":\"event\",\"envelope\":\"x\"}\n{\"type\":\"event\",\"envelope\":7}\n"
      "{\"type\":\"Event\",\"envelope\":\"hi\"}\n{\"type\":\"event\",\"envlope\":\"hi\"}\n";
  files.write("capture.jsonl", capture);
  const RunResult checked = run_in(files, {"--check", "capture.jsonl"});
  EXPECT_TRUE(exited_with(checked, 1));
  EXPECT_TRUE(same_bytes(checked.out, ""));
  EXPECT_TRUE(same_bytes(
      checked.err,
      "capture.jsonl:1:2: not an event: member \"tpye\" plays no part (did you mean \"type\"?)\n"
      "capture.jsonl:2:17: not an event: \"envelope\" is a number, not a string\n"
      "capture.jsonl:3:9: not an event: \"type\" is not exactly \"event\" (case and spaces count)\n"
      "capture.jsonl:4:17: not an event: member \"envlope\" plays no part (did you mean "
      "\"envelope\"?)\n"));
  const RunResult filtered = run_in(files, {}, capture);
  EXPECT_TRUE(exited_with(filtered, 0));
  EXPECT_TRUE(same_bytes(filtered.out, ""));
  EXPECT_TRUE(same_bytes(filtered.err, ""));
}

// With files named, standard input is never read: closed, or a pipe of bad lines, it changes
// nothing, so a check of a capture cannot pass on an empty or closed standard input instead.
TEST(CheckFiles, StandardInputUnreadWhenFilesAreNamed) {
  InputFiles files;
  files.write("a.jsonl", "[1,]\n");
  // A closed descriptor is the POSIX form; a missing Windows handle needs the launcher.
  std::vector<StreamKind> kinds{StreamKind::Pipe};
  if (!on_windows()) kinds.push_back(StreamKind::Closed);
  for (const StreamKind kind : kinds) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), {"--check", "a.jsonl"});
    options.working_directory = files.path().string();
    options.stdin_kind = kind;
    const RunResult result = run_with_input("{\"a\":\n", options);
    EXPECT_TRUE(exited_with(result, 1)) << stream_kind_name(kind);
    EXPECT_TRUE(same_bytes(result.err, "a.jsonl:1:4: trailing comma\n")) << stream_kind_name(kind);
  }
}

// A file that --check opens never takes the place of a closed standard stream: with standard
// error closed the notices vanish, as a closed error stream's do, and the status still tells a
// refused line (1) from a file that could not be read (2). (On POSIX, open() would hand out
// descriptor 2, and every notice would go into the file being checked, and fail.)
TEST(CheckFiles, ClosedStandardStreamsLeaveTheStatus) {
  InputFiles files;
  files.write("bad.jsonl", "[1,]\n{\"a\":\n");
  files.write("good.jsonl", "{\"a\":1}\n");
  struct Row {
    std::vector<std::string> arguments;
    int status;
  };
  const Row rows[] = {
      {{"--check", "bad.jsonl"}, 1},
      {{"--check", "good.jsonl", "bad.jsonl", "good.jsonl"}, 1},
      {{"--check", "good.jsonl"}, 0},
      {{"--check", "missing.jsonl", "bad.jsonl"}, 2},
      {{"--check", "bad.jsonl", "missing.jsonl"}, 2},
  };
  for (const Row& row : rows) {
    const std::string shown = testing::PrintToString(row.arguments);
    std::vector<RunOptions> runs;
    if (on_windows()) {
      // Closed handles only a Windows parent can give.
      for (const char* input : {"inherit", "closed"}) {
        RunOptions options;
        options.command = windows_launch(input, input, "closed");
        if (options.command.empty()) GTEST_SKIP() << "KESTRILON_LAUNCH names no launcher";
        runs.push_back(options);
      }
    } else {
      RunOptions error_closed;
      error_closed.command = command_under_test();
      error_closed.stderr_kind = StreamKind::Closed;
      runs.push_back(error_closed);
      RunOptions all_closed = error_closed;
      all_closed.stdin_kind = StreamKind::Closed;
      all_closed.stdout_kind = StreamKind::Closed;
      runs.push_back(all_closed);
    }
    for (RunOptions& options : runs) {
      options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
      options.working_directory = files.path().string();
      const RunResult result = run_process(options);
      EXPECT_TRUE(exited_with(result, row.status)) << shown << " " << options.command[1];
      EXPECT_TRUE(same_bytes(result.out, "")) << shown;
    }
  }
}

// A file that standard error or standard output writes to is not read, or the run would read its
// own notices for as long as it writes them: the second `--check caps/* 2> caps/notices.txt`
// would never end. It is refused with one notice, status 2, and the other files are checked.
TEST(CheckFiles, InputThatIsTheOutputIsRefused) {
  InputFiles files;
  files.make_directory("caps");
  files.write("caps/a.jsonl", "[1,]\n");
  files.write("good.jsonl", "{\"a\":1}\n");
  const std::string refused = ": input file is also the output\n";
  struct Row {
    std::string command_line;
    std::string prepared;  // the contents of caps/notices.txt before the run
    int status;
    std::string notices;  // the contents of caps/notices.txt after the run
    std::string err;
    bool posix_shell_only = false;
  };
  const Row rows[] = {
      {"--check caps/* 2> caps/notices.txt", "", 2,
       "caps/a.jsonl:1:4: trailing comma\nkestrilon: caps/notices.txt" + refused, ""},
      {"--check caps/notices.txt caps/a.jsonl 2>> caps/notices.txt", "[1,]\n", 2,
       "[1,]\nkestrilon: caps/notices.txt" + refused + "caps/a.jsonl:1:4: trailing comma\n", ""},
      {"--check good.jsonl caps/notices.txt > caps/notices.txt", "[1,]\n", 2, "",
       "kestrilon: caps/notices.txt" + refused},
      {"--check good.jsonl caps/a.jsonl 2> caps/notices.txt", "", 1,
       "caps/a.jsonl:1:4: trailing comma\n", ""},
      // Standard input, named or not, is refused as a named file is (cmd itself refuses to
      // open one file for both, so these run only where a POSIX shell does).
      {"--check < caps/notices.txt 2>> caps/notices.txt", "[1,]\n", 2,
       "[1,]\nkestrilon: error reading input" + refused, "", true},
      {"--check good.jsonl - < caps/notices.txt > caps/notices.txt", "[1,]\n", 2, "",
       "kestrilon: error reading input" + refused, true},
      {"--check - < caps/a.jsonl 2> caps/notices.txt", "", 1,
       "kestrilon: skipping unparseable line: trailing comma at line 1 column 4\n", ""},
  };
  for (const Row& row : rows) {
    if (row.posix_shell_only && on_windows()) continue;
    // The notices file is there before the run starts, as for a second run of the same command.
    files.write("caps/notices.txt", row.prepared);
    RunOptions options;
    options.command = through_shell(row.command_line);
    if (options.command.empty()) GTEST_SKIP() << "KESTRILON_WINDOWS_PROGRAM is not set";
    options.working_directory = files.path().string();
    options.stdin_kind = StreamKind::DevNull;
    // A run that reads its own notices ends at this size instead of filling the disk.
    options.file_size_limit = 1 << 20;
    const RunResult result = run_process(options);
    EXPECT_TRUE(exited_with(result, row.status)) << row.command_line;
    EXPECT_TRUE(same_bytes(contents(files, "caps/notices.txt"), row.notices)) << row.command_line;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << row.command_line;
  }
}

// cmd and PowerShell pass wildcards on as typed, so on Windows the program expands `*` and `?` in
// the last part of a FILE operand itself: the files in the order `dir` lists them (letters
// compared without case), each named with the directory part as given. A pattern that matches
// nothing stays a name, which cannot be opened. A POSIX shell has expanded them before the
// program starts, so there a `*` is part of a name.
TEST(CheckFiles, WildcardsExpandedOnWindows) {
  InputFiles files;
  files.write("B.jsonl", "[1,]\n");
  files.write("a.jsonl", "{\"a\":\n");
  files.write("c.jsonl", "1\n");
  files.write("\xc3\xbc.jsonl", "{,}\n");
  files.write("d.txt", "[1,]\n");
  files.make_directory("sub");
  files.write("sub/x1.jsonl", "[}\n");
  const std::string a = "a.jsonl:1:5: EOF while parsing a value\n";
  const std::string b = "B.jsonl:1:4: trailing comma\n";
  const std::string u = "\xc3\xbc.jsonl:1:2: key must be a string\n";
  const std::string x = "x1.jsonl:1:2: expected value\n";
  const std::string no_match = os_error(2, "No such file or directory", 2, "File not found.");
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string err_posix;
  };
  const Row rows[] = {
      {{"--check", "*.jsonl"}, 1, a + b + u, "kestrilon: *.jsonl: " + no_match + "\n"},
      {{"--check", "?.jsonl", "d.txt"}, 1, a + b + u + "d.txt:1:4: trailing comma\n", ""},
      {{"--check", "sub/*"}, 1, "sub/" + x, ""},
      {{"--check", "sub\\x?.jsonl"}, 1, "sub\\" + x, ""},
      {{"--check", "*.none", "c.jsonl"},
       2,
       "kestrilon: *.none: " + os_error(2, "", 123, "Invalid name.") + "\n",
       "kestrilon: *.none: " + no_match + "\n"},
  };
  for (const Row& row : rows) {
    if (!on_windows() && row.err_posix.empty()) continue;
    const RunResult result = run_in(files, row.arguments);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, on_windows() ? row.status : 2)) << shown;
    EXPECT_TRUE(same_bytes(result.err, on_windows() ? row.err : row.err_posix)) << shown;
  }
  if (!on_windows()) return;
  // As typed at cmd.exe.
  RunOptions options;
  options.command = through_shell("--check *.jsonl");
  if (options.command.empty()) GTEST_SKIP() << "KESTRILON_WINDOWS_PROGRAM is not set";
  options.working_directory = files.path().string();
  options.stdin_kind = StreamKind::DevNull;
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 1));
  EXPECT_TRUE(same_bytes(result.err, a + b + u));
}

// A file whose path is longer than 260 characters, named relative, absolute, or by a pattern.
// Wine takes long paths without the `\\?\` prefix too, so under wine this shows that the names
// reach the file, not that they would fail without it.
TEST(CheckFiles, LongPaths) {
  InputFiles files;
  const std::string part(60, 'd');
  std::string directory = "long";
  for (int i = 0; i < 6; ++i) directory += "/" + part;
  std::filesystem::create_directories(files.path() / directory);
  files.write(directory + "/f.jsonl", "[1,]\n");
  std::string absolute = files.path().string() + "/" + directory + "/f.jsonl";
  // Under wine the Unix root is the drive Z:.
  std::string windows_absolute = "Z:" + absolute;
  std::replace(windows_absolute.begin(), windows_absolute.end(), '/', '\\');
  std::string dotted = files.path().string() + "/long/../" + directory + "/./f.jsonl";
  if (on_windows()) dotted = "Z:" + dotted;
  std::vector<std::string> names = {directory + "/f.jsonl", dotted};
  if (on_windows()) {
    names.push_back(windows_absolute);
    names.push_back(directory + "/*.jsonl");
  } else {
    names.push_back(absolute);
  }
  for (const std::string& name : names) {
    const RunResult result = run_in(files, {"--check", name});
    std::string shown = name;
    if (name.find('*') != std::string::npos) shown = directory + "/f.jsonl";
    EXPECT_TRUE(exited_with(result, 1)) << name;
    EXPECT_TRUE(same_bytes(result.err, shown + ":1:4: trailing comma\n")) << name;
  }
}

// A check that read nothing is no pass: with no FILE named, a standard input that gives no byte
// (empty, or closed) ends with one notice and status 2, and so does a list that names no file
// and has no FILE beside it. Standard input named as "-" is checked on purpose, empty or not.
TEST(CheckFiles, NothingCheckedIsNoPass) {
  InputFiles files;
  files.write("empty", "");
  files.write("good.jsonl", "{\"a\":1}\n");
  const std::string nothing =
      "kestrilon: nothing checked: no FILE named, and standard input gave no byte (to check it on "
      "purpose: kestrilon --check -)\n";
  struct Row {
    std::vector<std::string> arguments;
    StreamKind stdin_kind;
    std::string input;
    int status;
    std::string err;
  };
  std::vector<Row> rows = {
      {{"--check"}, StreamKind::DevNull, "", 2, nothing},
      {{"--check"}, StreamKind::Pipe, "", 2, nothing},
      {{"--check", "-n"}, StreamKind::File, "", 2, nothing},
      // A blank line is a byte, and a line checked.
      {{"--check"}, StreamKind::Pipe, "\n", 0, ""},
      {{"--check", "-"}, StreamKind::DevNull, "", 0, ""},
      {{"--check", "--", "-"}, StreamKind::Pipe, "", 0, ""},
      {{"--check", "empty"}, StreamKind::DevNull, "", 0, ""},
      {{"--check", "--files-from=empty"},
       StreamKind::DevNull,
       "",
       2,
       "kestrilon: empty: nothing checked: the list names no file\n"},
      {{"--check", "--files-from=-"},
       StreamKind::Pipe,
       "\n\n",
       2,
       "kestrilon: nothing checked: the list on standard input names no file\n"},
      {{"--check", "--files-from=empty", "good.jsonl"}, StreamKind::DevNull, "", 0, ""},
  };
  if (!on_windows()) rows.push_back({{"--check"}, StreamKind::Closed, "", 2, nothing});
  for (const Row& row : rows) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    options.working_directory = files.path().string();
    options.stdin_kind = row.stdin_kind;
    const RunResult result = run_with_input(row.input, options);
    const std::string shown =
        testing::PrintToString(row.arguments) + " " + stream_kind_name(row.stdin_kind);
    EXPECT_TRUE(exited_with(result, row.status)) << shown << ": " << describe(result);
    EXPECT_TRUE(same_bytes(result.out, "")) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
}

// --files-from: the files of the list are checked in its order, where the option stands among
// the FILEs, named as the list gives them. One name per line (a CR before the LF is not part of
// it, a last line without LF counts, an empty line names nothing) unless the list holds a NUL,
// which then separates the names. A name in a list is a file's, "-" too. A list that cannot be
// read is an input that could not be checked, and the others are still checked.
TEST(CheckFiles, ListOfFiles) {
  InputFiles files;
  files.write("a.jsonl", "[1,]\n");
  files.write("b.jsonl", "{\"x\":\n");
  files.write("good.jsonl", "{\"a\":1}\n");
  files.write("-", "[1]]\n");
  // Windows drops spaces at a name's end, not at its start.
  files.write(" spaced .jsonl", "[,\n");
  files.write("lines", "good.jsonl\r\na.jsonl\n\n-\n spaced .jsonl");
  files.write("by-nul", std::string("a.jsonl\0b.jsonl\0", 16));
  files.make_directory("captures");
  const std::string a = "a.jsonl:1:4: trailing comma\n";
  const std::string b = "b.jsonl:1:5: EOF while parsing a value\n";
  const std::string dash = "-:1:4: trailing characters\n";
  const std::string spaced = " spaced .jsonl:1:2: expected value\n";
  struct Row {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string err;
  };
  std::vector<Row> rows = {
      {{"--check", "--files-from=lines"}, "", 1, a + dash + spaced},
      {{"--check", "--files-from", "by-nul"}, "", 1, a + b},
      // In its place among the FILEs, before or after them, or where an option may stand.
      {{"--check", "b.jsonl", "--files-from=by-nul", "a.jsonl"}, "", 1, b + a + b + a},
      {{"--check", "--files-from=by-nul", "good.jsonl", "b.jsonl"}, "", 1, a + b + b},
      {{"--check", "a.jsonl", "b.jsonl", "--files-from=by-nul"}, "", 1, a + b + a + b},
      // From standard input, and standard input named after it, which is then at its end.
      {{"--check", "--files-from=-"}, "good.jsonl\nb.jsonl\n", 1, b},
      {{"--check", "--files-from=-", "-"}, "good.jsonl", 0, ""},
      {{"--check", "--files-from=missing", "b.jsonl"},
       "",
       2,
       "kestrilon: missing: " + not_found() + "\n" + b},
      {{"--check", "--files-from=captures"},
       "",
       2,
       "kestrilon: captures: " + os_error(21, "Is a directory", 5, "Access denied.") + "\n"},
      {{"--check", "--files-from=lines", "--files-from=by-nul"},
       "",
       2,
       "kestrilon: option '--files-from=by-nul' given twice (kestrilon --help lists them)\n"},
      {{"--check", "--files-from"},
       "",
       2,
       "kestrilon: option '--files-from' needs a value (kestrilon --help lists them)\n"},
  };
  if (!on_windows()) {
    // A name with a line feed, which only a list separated by NUL can hold.
    files.write("two\nlines.jsonl", "[1,]\n");
    files.write("with-feed", std::string("two\nlines.jsonl\0", 16));
    rows.push_back(
        {{"--check", "--files-from=with-feed"}, "", 1, "two\\nlines.jsonl:1:4: trailing comma\n"});
  }
  for (const Row& row : rows) {
    const RunResult result = run_in(files, row.arguments, row.input);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, row.status)) << shown << ": " << describe(result);
    EXPECT_TRUE(same_bytes(result.out, "")) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
}

// --format=json and github put every finding on standard output in their form, and nothing on
// standard error; the status is the text form's. A finding that cannot be written stops the
// check with status 2: quietly when the reader has gone, with a notice on standard error for
// any other failure. An unknown format is refused before anything is read.
TEST(CheckFormats, FindingsOnTheOutput) {
  InputFiles files;
  files.write("a.jsonl", "{\"a\":1}\n[1,]\n");
  files.write("good.jsonl", "{\"a\":1}\n");
  struct Row {
    std::vector<std::string> arguments;
    StreamKind stdout_kind;
    int status;
    std::string out;
    std::string err;
  };
  const std::string unreadable = not_found();
  const Row rows[] = {
      {{"--check", "--format=json", "a.jsonl", "missing"},
       StreamKind::Pipe,
       2,
       "{\"kind\":\"refused\",\"input\":\"a.jsonl\",\"line\":2,\"column\":4,"
       "\"message\":\"trailing comma\"}\n"
       "{\"kind\":\"unreadable\",\"input\":\"missing\",\"line\":null,\"column\":null,"
       "\"message\":\"" +
           unreadable + "\"}\n",
       ""},
      {{"--check", "--format", "github", "a.jsonl"},
       StreamKind::Pipe,
       1,
       "::error file=a.jsonl,line=2,col=4::trailing comma\n",
       ""},
      {{"--check", "--format=text", "a.jsonl"},
       StreamKind::Pipe,
       1,
       "",
       "a.jsonl:2:4: trailing comma\n"},
      {{"--check", "--format=json", "good.jsonl"}, StreamKind::Pipe, 0, "", ""},
      {{"--check", "--format=json", "a.jsonl"}, StreamKind::BrokenPipe, 2, "", ""},
      {{"--check", "--format=github", "good.jsonl"}, StreamKind::DevFull, 0, "", ""},
      {{"--check", "--format=text", "a.jsonl"},
       StreamKind::DevFull,
       1,
       "",
       "a.jsonl:2:4: trailing comma\n"},
      {{"--check", "--format=xml", "a.jsonl"},
       StreamKind::Pipe,
       2,
       "",
       "kestrilon: unknown value 'xml' for --format (it takes text, json or github)\n"},
      {{"--check", "a.jsonl", "--format"},
       StreamKind::Pipe,
       2,
       "",
       "kestrilon: option '--format' needs a value (kestrilon --help lists them)\n"},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    options.working_directory = files.path().string();
    options.stdin_kind = StreamKind::DevNull;
    options.stdout_kind = row.stdout_kind;
    const RunResult result = run_process(options);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, row.status)) << shown << ": " << describe(result);
    EXPECT_TRUE(same_bytes(result.out, row.out)) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
  if (!on_windows()) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), {"--check", "--format=json", "a.jsonl"});
    options.working_directory = files.path().string();
    options.stdin_kind = StreamKind::DevNull;
    options.stdout_kind = StreamKind::DevFull;
    const RunResult result = run_process(options);
    EXPECT_TRUE(exited_with(result, 2)) << describe(result);
    EXPECT_TRUE(same_bytes(result.err,
                           "kestrilon: error writing output: No space left on device (os error "
                           "28)\n"));
  }
}

// A file that the permissions forbid to read: one line, and status 2. Root reads any file, so
// the program runs as nobody then; Windows has no such permissions under wine.
TEST(CheckFiles, UnreadableFile) {
  if (on_windows()) GTEST_SKIP() << "wine gives root's rights on the Unix permissions";
  InputFiles files;
  files.write("secret.jsonl", "[1,]\n");
  files.write("good.jsonl", "{\"a\":1}\n");
  std::filesystem::permissions(files.path() / "secret.jsonl", std::filesystem::perms::none);
  RunOptions options;
  options.command = command_under_test();
  options.command.insert(options.command.end(), {"--check", "secret.jsonl", "good.jsonl"});
  options.working_directory = files.path().string();
  options.stdin_kind = StreamKind::DevNull;
  options.unprivileged = true;
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 2));
  EXPECT_TRUE(same_bytes(result.err, "kestrilon: secret.jsonl: Permission denied (os error 13)\n"));
}

// With --check the command line is read strictly: an unknown option, an option given twice or
// short options grouped are refused with one line and status 2 before anything is read (the
// input arrives only once the program has ended, and the file is never opened).
TEST(CheckArguments, RefusedBeforeAnythingIsRead) {
  InputFiles files;
  files.write("a.jsonl", "[1,]\n");
  const std::string unknown = "kestrilon: unknown option '";
  const std::string doubled = "kestrilon: option '";
  struct Row {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Row rows[] = {
      {{"--check", "--chek"}, unknown + "--chek' (kestrilon --help lists them)\n"},
      {{"--chek", "--check", "a.jsonl"}, unknown + "--chek' (kestrilon --help lists them)\n"},
      {{"--check", "a.jsonl", "-x"}, unknown + "-x' (kestrilon --help lists them)\n"},
      {{"--check", "-nV"}, unknown + "-nV' (kestrilon --help lists them)\n"},
      {{"--check", "--check=yes"}, unknown + "--check=yes' (kestrilon --help lists them)\n"},
      {{"--check", "--help", "--bogus"}, unknown + "--bogus' (kestrilon --help lists them)\n"},
      {{"--check", "--check", "a.jsonl"},
       doubled + "--check' given twice (kestrilon --help lists them)\n"},
      {{"--check", "-n", "-n"}, doubled + "-n' given twice (kestrilon --help lists them)\n"},
      {{"-n", "--check", "-n", "a.jsonl"},
       doubled + "-n' given twice (kestrilon --help lists them)\n"},
      {{"--check", "-n", "--line-number"},
       doubled + "--line-number' given twice (kestrilon --help lists them)\n"},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    options.working_directory = files.path().string();
    options.input.push_back(FeedStep{"[1,]\n", 1, Gate{GateKind::ChildExited, 0}});
    const RunResult result = run_process(options);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, 2)) << shown;
    EXPECT_TRUE(same_bytes(result.out, "")) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
}

// After "--" no word is an option, in either reading: without --check before it the line filters
// standard input, and the file after it is never read.
TEST(CheckArguments, NoneAfterTheEndOfOptions) {
  InputFiles files;
  files.write("bad.jsonl", "[1,]\n");
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      {{"--", "--check", "bad.jsonl"},
       0,
       records("x"),
       kNotice + "trailing comma at line 1 column 4\n"},
      {{"--", "-n", "--help"}, 0, records("x"), kNotice + "trailing comma at line 1 column 4\n"},
      {{"--check", "--", "-n", "bad.jsonl"},
       2,
       "",
       "kestrilon: -n: " + not_found() + "\nbad.jsonl:1:4: trailing comma\n"},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    options.working_directory = files.path().string();
    const RunResult result = run_with_input(event_line("x") + "\n  [1,]\n", options);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, row.status)) << shown << ": " << describe(result);
    EXPECT_TRUE(same_bytes(result.out, row.out)) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
}

// Standard input at a terminal: the filter says first which argument it ignores, then runs as
// ever. Without an ignored argument, with --check, or when it reads no input, it says nothing.
TEST(TerminalHint, NamesTheIgnoredArgumentAtATerminal) {
  if (on_windows()) GTEST_SKIP() << "a console's hint is tested in wine's console";
  const std::string hint =
      "kestrilon: reading standard input; ignoring 'one.jsonl' (to filter a file: kestrilon < "
      "one.jsonl)\n";
  struct Row {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      {{"one.jsonl"}, records("x"), hint},
      {{"-n", "one.jsonl", "two.jsonl"}, records("x"), hint},
      {{}, records("x"), ""},
      {{"-n"}, records("x"), ""},
      {{"--check"}, "", ""},
      {{"--version", "one.jsonl"}, "kestrilon " KESTRILON_E2E_VERSION "\n", ""},
      // "--" ends the options and is never the argument ignored; "-" names standard input.
      {{"--"}, records("x"), ""},
      {{"--", "one.jsonl"}, records("x"), hint},
      {{"-", "one.jsonl"}, records("x"), hint},
      {{"-"},
       records("x"),
       "kestrilon: reading standard input, as '-' asks (to filter a file: kestrilon < FILE)\n"},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    options.stdin_kind = StreamKind::Terminal;
    // Ctrl-D at the start of a line ends the typed input.
    options.input.push_back(FeedStep{event_line("x") + "\n\x04"});
    const RunResult result = run_process(options);
    const std::string shown = testing::PrintToString(row.arguments);
    EXPECT_TRUE(exited_with(result, 0)) << shown << ": " << describe(result);
    EXPECT_TRUE(same_bytes(result.out, row.out)) << shown;
    EXPECT_TRUE(same_bytes(result.err, row.err)) << shown;
  }
}

// With standard input a pipe or a file, an ignored argument changes no byte.
TEST(TerminalHint, AbsentWithAPipeOrAFile) {
  for (const StreamKind kind : {StreamKind::Pipe, StreamKind::File}) {
    RunOptions options;
    options.command = command_under_test();
    options.command.push_back("one.jsonl");
    options.stdin_kind = kind;
    const RunResult result = run_with_input(event_line("x") + "\n[1,]\n", options);
    EXPECT_TRUE(exited_with(result, 0)) << stream_kind_name(kind);
    EXPECT_TRUE(same_bytes(result.out, records("x"))) << stream_kind_name(kind);
    EXPECT_TRUE(same_bytes(result.err, kNotice + "trailing comma at line 1 column 4\n"))
        << stream_kind_name(kind);
  }
}

}  // namespace
}  // namespace kestrilon::e2e
