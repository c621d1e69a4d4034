/*
 * Checks the notices written to standard error and what the run does after each. In the first test
 * a table pairs a deferred call with its expected outcome and exact text, and one loop runs every
 * row against its own fake platform, then compares the captured error stream. Texts for numbered
 * system errors come from messages set on that platform, so they are set before the notice is
 * made. The second test passes names with awkward bytes through three notices and expects one
 * escaped form in all of them.
 */
#include "translator/notices.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fake_platform.h"
#include "loop_end_name.h"

namespace kestrilon::translator {
namespace {

using json::ParseError;
using json::ParseErrorCode;
using streams::ErrorWriter;
using streams::FakePlatform;
using streams::FixedError;
using streams::LineReadFailure;
using streams::StandardStream;
using streams::StreamError;

// Every kind of notice, and where each one points with and without numbered lines. Each row makes
// one notice and says how the run goes on: "goes on" for a notice that lets it, else its ending.
TEST(Notices, EachKindSaysWhatWentWrongAndWhere) {
  // The 4 is the zero-based offset of the first ill-formed byte in the line, so the notices that
  // give a column say 5.
  const LineReadFailure not_utf8{StreamError::fixed(FixedError::InvalidUtf8), 4};
  // With no offset there is no column to give, and the notices name the line alone.
  const LineReadFailure console_line{StreamError::fixed(FixedError::ConsoleInputSurrogate),
                                     std::nullopt};
  // The flag chooses whether positions count lines of the input. Without it the line number and
  // trimmed byte count passed to a notice leave no mark on its text.
  const InputNotices standard_input = InputNotices::standard_input(false);
  const InputNotices numbered = InputNotices::standard_input(true);
  const InputNotices file = InputNotices::file("a.jsonl");
  // Found at offset 3 of the trimmed text, which begins 2 bytes into the line.
  const ParseError comma{ParseErrorCode::CommaBeforeClose, 3};
  // Generic because it only tests the result for success. A notice that could not be written
  // yields the name of NoticeFailed, which matches no row, so a failed write shows up as a wrong
  // outcome.
  const auto goes_on = [](const auto& printed) {
    return printed ? std::string("goes on") : loop_end_name(LoopEnd::NoticeFailed);
  };
  const std::string skipping = "kestrilon: skipping unparseable line: ";
  struct Row {
    const char* name;
    // Held as a function so that the notice is made in the loop below, with that row's own writer.
    // The lambdas capture the locals above by reference, which is sound because the rows are used
    // only within this test.
    std::function<std::string(ErrorWriter&)> notice;
    std::string outcome;
    std::string err;
  };
  const Row rows[] = {
      {"a refused line, in its trimmed text",
       [&](ErrorWriter& err) {
         return goes_on(report_unparseable_line(err, standard_input, comma, 7, 2));
       },
       "goes on", skipping + "trailing comma at line 1 column 4\n"},
      {"a refused line, in the input line after the bytes trimming removed",
       [&](ErrorWriter& err) {
         return goes_on(report_unparseable_line(err, numbered, comma, 7, 2));
       },
       "goes on", skipping + "trailing comma at line 7 column 6\n"},
      {"a refused line of a named file, as compilers name theirs",
       [&](ErrorWriter& err) { return goes_on(report_unparseable_line(err, file, comma, 3, 2)); },
       "goes on", "a.jsonl:3:6: trailing comma\n"},
      {"a line that is not UTF-8, unnumbered",
       [&](ErrorWriter& err) {
         // Unlike a refused line, this one gets no position at all when lines are unnumbered, not
         // even within its own text.
         return goes_on(report_line_not_text(err, standard_input, not_utf8, 2));
       },
       "goes on", skipping + "stream did not contain valid UTF-8\n"},
      {"a line that is not UTF-8, at its first ill-formed byte",
       [&](ErrorWriter& err) { return goes_on(report_line_not_text(err, numbered, not_utf8, 2)); },
       "goes on", skipping + "stream did not contain valid UTF-8 at line 2 column 5\n"},
      {"a line of a named file that is not UTF-8, at its first ill-formed byte",
       [&](ErrorWriter& err) { return goes_on(report_line_not_text(err, file, not_utf8, 2)); },
       "goes on", "a.jsonl:2:5: stream did not contain valid UTF-8\n"},
      {"a console line has no byte column",
       [&](ErrorWriter& err) {
         return goes_on(report_line_not_text(err, numbered, console_line, 3));
       },
       "goes on",
       skipping + "Windows stdin in console mode does not support non-UTF-16 input; encountered "
                  "unpaired surrogate at line 3\n"},
      {"a line of a named file without a byte column",
       [&](ErrorWriter& err) { return goes_on(report_line_not_text(err, file, console_line, 3)); },
       "goes on",
       "a.jsonl:3: Windows stdin in console mode does not support non-UTF-16 input; encountered "
       "unpaired surrogate\n"},
      {"a read failure",
       [&](ErrorWriter& err) {
         // Numbered lines make no difference here: a failed read belongs to no line, so the notice
         // has only the system's message and error number. The ending is named, as this notice
         // does not let the run continue.
         return loop_end_name(end_after_read_failure(
             err, numbered, StreamError::platform(21, streams::StreamErrorKind::Other)));
       },
       "ReadFailed", "kestrilon: error reading input: Is a directory (os error 21)\n"},
      {"a named file that cannot be opened",
       [&](ErrorWriter& err) {
         // A named input that cannot be opened is reported without ending the run. With no line to
         // point at, the name follows the program's own prefix instead of opening a
         // name:line:column position.
         return goes_on(report_unreadable_input(err, file, streams::not_found_error()));
       },
       "goes on", "kestrilon: a.jsonl: No such file or directory (os error 2)\n"},
      {"a read failure of a named file",
       [&](ErrorWriter& err) {
         // The file's name takes the place of "error reading input", which is the wording for
         // standard input.
         return loop_end_name(end_after_read_failure(
             err, file, StreamError::platform(21, streams::StreamErrorKind::Other)));
       },
       "ReadFailed", "kestrilon: a.jsonl: Is a directory (os error 21)\n"},
      {"an argument that the filter ignores, said at a terminal",
       [&](ErrorWriter& err) { return goes_on(report_ignored_argument(err, "one.jsonl")); },
       "goes on",
       "kestrilon: reading standard input; ignoring 'one.jsonl' (to filter a file: kestrilon < "
       "one.jsonl)\n"},
      {"standard input named at a terminal, which the filter reads anyway",
       [&](ErrorWriter& err) { return goes_on(report_ignored_argument(err, "-")); }, "goes on",
       "kestrilon: reading standard input, as '-' asks (to filter a file: kestrilon < FILE)\n"},
      {"an argument that a strict command line refuses",
       [&](ErrorWriter& err) {
         return goes_on(report_refused_argument(err, {Refusal::UnknownOption, "--chek"}));
       },
       "goes on", "kestrilon: unknown option '--chek' (kestrilon --help lists them)\n"},
      {"an option that a strict command line refuses as given twice",
       [&](ErrorWriter& err) {
         return goes_on(report_refused_argument(err, {Refusal::DoubledOption, "-n"}));
       },
       "goes on", "kestrilon: option '-n' given twice (kestrilon --help lists them)\n"},
      {"an option that a strict command line refuses for its missing value",
       [&](ErrorWriter& err) {
         return goes_on(report_refused_argument(err, {Refusal::MissingValue, "--format"}));
       },
       "goes on", "kestrilon: option '--format' needs a value (kestrilon --help lists them)\n"},
      {"a write failure",
       [&](ErrorWriter& err) {
         // A fixed error has a text of its own and no system error number, so no "(os error N)"
         // follows.
         return loop_end_name(
             end_after_write_failure(err, StreamError::fixed(FixedError::WriteZero)));
       },
       "WriteFailed", "kestrilon: error writing output: failed to write whole buffer\n"},
      {"a reader of the output that went away gets no notice",
       [&](ErrorWriter& err) {
         // A broken pipe is told apart from other write failures: it has its own ending and leaves
         // standard error empty.
         return loop_end_name(end_after_write_failure(err, streams::broken_pipe_error()));
       },
       "OutputClosed", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh platform for each row, so that the captured text and the write calls belong to this
    // notice alone.
    FakePlatform platform;
    // Codes 21 and 2 are the ones the rows raise. Only the message is set here; the "(os error N)"
    // ending is added when the notice is made.
    platform.set_error_message(21, "Is a directory");
    platform.set_error_message(2, "No such file or directory");
    ErrorWriter err(platform);
    // This call makes the notice, so it has to come before the checks that read what was written.
    EXPECT_EQ(row.notice(err), row.outcome);
    EXPECT_EQ(platform.written(StandardStream::Error), row.err);
    // Each notice goes out in one write.
    EXPECT_LE(platform.write_calls(StandardStream::Error).size(), 1u);
  }
}

// A name or an argument that a notice echoes keeps the notice on one line and sends no control
// sequence to a terminal; every other byte is shown as given.
TEST(Notices, EchoedNamesShowControlCharactersEscaped) {
  struct Row {
    std::string given;
    std::string shown;
  };
  const Row rows[] = {
      {"plain.jsonl", "plain.jsonl"},
      {"a\nb", "a\\nb"},
      {"a\r\tb", "a\\r\\tb"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009b2J"},
      {"C:\\dir\\caf\xc3\xa9.jsonl", "C:\\dir\\caf\xc3\xa9.jsonl"},
      {"latin1 \xe9 \x9b", "latin1 \xe9 \x9b"},
      {"ends in \xc2", "ends in \xc2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    FakePlatform platform;
    platform.set_error_message(2, "No such file or directory");
    ErrorWriter err(platform);
    const InputNotices file = InputNotices::file(row.given);
    // All three notices go to one writer and are compared together below, so their order here is
    // the order of the expected text.
    ASSERT_TRUE(report_unreadable_input(err, file, streams::not_found_error()));
    // No bytes were trimmed this time, so offset 3 gives column 4.
    ASSERT_TRUE(
        report_unparseable_line(err, file, ParseError{ParseErrorCode::CommaBeforeClose, 3}, 3, 0));
    ASSERT_TRUE(report_refused_argument(err, {Refusal::UnknownOption, row.given}));
    // The escaped name is expected in each place a name can stand: after the program's prefix, at
    // the head of a position, and between quotation marks.
    EXPECT_EQ(platform.written(StandardStream::Error),
              "kestrilon: " + row.shown + ": No such file or directory (os error 2)\n" + row.shown +
                  ":3:4: trailing comma\n" + "kestrilon: unknown option '" + row.shown +
                  "' (kestrilon --help lists them)\n");
  }
}

}  // namespace
}  // namespace kestrilon::translator
