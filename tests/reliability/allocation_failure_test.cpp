// Allocation failing at the N-th call, for every N from the first allocation of a realistic run to
// the last: the program must write the out-of-memory line and abort, having written only whole
// records and whole notices of the run that had memory, and nothing else. Once N lies beyond the
// run's last allocation, the run must be the undisturbed one.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstddef>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>

#include "e2e_support.h"
#include "realistic_input.h"

namespace kestrilon::e2e {
namespace {

RunResult run_failing_at(const std::string& input, std::size_t n) {
  RunOptions options;
  options.command = {"env", "KESTRILON_FAIL_ALLOCATION=" + std::to_string(n)};
  for (std::string& word : program_command(KESTRILON_FAILING_ALLOCATION_PROGRAM)) {
    options.command.push_back(std::move(word));
  }
  return run_with_input(input, options);
}

// The part of `text` up to and including its last line feed.
std::string whole_lines(const std::string& text) {
  return text.substr(0, text.rfind('\n') + 1);
}

TEST(AllocationFailure, AtEveryCallAbortsWithTheReportAndWritesOnlyWholeLines) {
  // With a line beyond the capacity that the line buffer keeps.
  const std::string input =
      reliability::realistic_input(event_line(std::string(std::size_t{3} << 21, 'm')) + "\n");
  const RunResult clean = run_failing_at(input, 0);
  ASSERT_TRUE(exited_with(clean, 0));
  ASSERT_FALSE(clean.out.empty());
  ASSERT_FALSE(clean.err.empty());

  const std::regex report("memory allocation of [1-9][0-9]* bytes failed\n");
  std::size_t n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const RunResult run = run_failing_at(input, n);
    if (run.exited) {
      // The run had no allocation number n: it must be the clean one.
      EXPECT_TRUE(exited_with(run, 0));
      EXPECT_TRUE(same_bytes(run.out, clean.out));
      EXPECT_TRUE(same_bytes(run.err, clean.err));
      break;
    }
    ASSERT_EQ(run.signal, SIGABRT) << describe(run);
    // Whole records of the clean run, in order.
    EXPECT_EQ(run.out, whole_lines(run.out));
    EXPECT_TRUE(same_bytes(run.out, clean.out.substr(0, run.out.size())));
    // Whole notices of the clean run, then the report.
    const std::size_t report_start = whole_lines(run.err.substr(0, run.err.size() - 1)).size();
    const std::string notices = run.err.substr(0, report_start);
    EXPECT_TRUE(same_bytes(notices, clean.err.substr(0, notices.size())));
    EXPECT_TRUE(std::regex_match(run.err.substr(report_start), report)) << run.err;
    if (HasFailure()) break;
  }
  // Growing the line buffer to the long line alone takes more than ten allocations; fewer would
  // mean the failures were not reaching the program.
  EXPECT_GT(n, 10u);
  RecordProperty("allocation_points", static_cast<int>(n - 1));
  std::printf("%zu allocation points\n", n - 1);
}

}  // namespace
}  // namespace kestrilon::e2e
