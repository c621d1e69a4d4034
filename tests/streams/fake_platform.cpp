/*
 * Plays the platform for the stream tests: reads are answered from scripted steps, and writes are
 * recorded in a sink per output stream, cut short or failed where a test asked for it. Tests set
 * up input, files and faults first, let the code under test call the platform methods, then look
 * at what was recorded. Standard input and opened files share one script reader. A WouldBlock
 * error on a standard stream marks it blocked, and another read or write on it before a wait is
 * reported as a test failure.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kestrilon::streams {

void FakePlatform::add_input(std::string_view bytes) {
  // Each call adds a separate step, and one read never joins two steps. An empty string gives a
  // read of 0 bytes, just like the end of input.
  script_.emplace_back(std::string(bytes));
}

void FakePlatform::add_read_error(StreamError error) {
  script_.emplace_back(error);
}

void FakePlatform::add_end_of_input() {
  script_.emplace_back(EndOfInput{});
}

void FakePlatform::limit_writes(StandardStream stream, std::size_t limit) {
  sink(stream).limit = limit;
}

void FakePlatform::take_zero_at(StandardStream stream, std::size_t call) {
  take_at_most_at(stream, call, 0);
}

void FakePlatform::take_at_most_at(StandardStream stream, std::size_t call, std::size_t limit) {
  // Calls are counted from 1 for each stream, and failed ones count too.
  sink(stream).faults.push_back({call, std::nullopt, false, limit});
}

void FakePlatform::fail_write_at(StandardStream stream, std::size_t call, StreamError error,
                                 bool from_then_on) {
  sink(stream).faults.push_back({call, error, from_then_on});
}

const std::vector<WriteCall>& FakePlatform::write_calls(StandardStream stream) const {
  return sink(stream).calls;
}

std::vector<std::string> FakePlatform::offered(StandardStream stream) const {
  std::vector<std::string> result;
  for (const WriteCall& call : sink(stream).calls) result.push_back(call.offered);
  return result;
}

std::string FakePlatform::written(StandardStream stream) const {
  std::string result;
  // Takes only the accepted front of each call: "abcdef" offered with 4 taken adds "abcd". A
  // failed call has 0 taken and adds nothing.
  for (const WriteCall& call : sink(stream).calls) result.append(call.offered, 0, call.taken);
  return result;
}

void FakePlatform::set_error_message(std::int32_t code, std::string message) {
  messages_[code] = std::move(message);
}

Result<std::size_t, StreamError> FakePlatform::read(StandardStream stream, std::span<char> buffer) {
  if (stream != StandardStream::Input) {
    ADD_FAILURE() << "read from an output stream";
    return Failure{invalid_handle_error()};
  }
  check_not_blocked(stream);
  read_requests_.push_back(buffer.size());
  auto got = read_script(script_, buffer);
  if (!got) note_outcome(stream, got.error());
  return got;
}

// Uses up the script it is given. A script that has run out keeps answering 0 bytes.
Result<std::size_t, StreamError> FakePlatform::read_script(Script& script, std::span<char> buffer) {
  if (script.empty()) return std::size_t{0};

  ReadStep& step = script.front();
  if (auto* chunk = std::get_if<std::string>(&step)) {
    const std::size_t count = std::min(chunk->size(), buffer.size());
    std::memcpy(buffer.data(), chunk->data(), count);
    // The rest stays for the next read: "abcdef" read into 4 bytes gives "abcd", then "ef".
    chunk->erase(0, count);
    // An emptied chunk has to go at once, or the next read would return 0 bytes and look like the
    // end of input.
    if (chunk->empty()) script.pop_front();
    return count;
  }
  if (auto* error = std::get_if<StreamError>(&step)) {
    // Copied first, because pop_front destroys the step that the pointer refers to.
    const StreamError failure = *error;
    script.pop_front();
    return Failure{failure};
  }
  // The end of input is used up as well, so steps added after it can still be read.
  script.pop_front();
  return std::size_t{0};
}

void FakePlatform::add_file(std::string_view name, std::string_view bytes) {
  // Repeated calls for one name append further chunks to the same file.
  files_[std::string(name)].script.emplace_back(std::string(bytes));
}

void FakePlatform::add_file_read_error(std::string_view name, StreamError error) {
  files_[std::string(name)].script.emplace_back(error);
}

void FakePlatform::fail_open(std::string_view name, StreamError error) {
  files_[std::string(name)].open_error = error;
}

void FakePlatform::set_wildcard_matches(std::string_view pattern, std::vector<std::string> names) {
  wildcard_matches_[std::string(pattern)] = std::move(names);
}

std::vector<std::string> FakePlatform::expand_wildcards(std::string_view pattern) {
  const auto found = wildcard_matches_.find(pattern);
  if (found == wildcard_matches_.end()) return {};
  return found->second;
}

std::size_t FakePlatform::files_open() const {
  return static_cast<std::size_t>(std::count_if(open_files_.begin(), open_files_.end(),
                                                [](const OpenFile& file) { return !file.closed; }));
}

void FakePlatform::set_terminal(StandardStream stream, bool terminal) {
  terminal_[static_cast<int>(stream)] = terminal;
}

bool FakePlatform::is_terminal(StandardStream stream) {
  return terminal_[static_cast<int>(stream)];
}

Result<FileHandle, StreamError> FakePlatform::open_file(std::string_view name) {
  // Recorded before the lookup, so failed opens are listed too.
  opened_.emplace_back(name);
  const auto found = files_.find(name);
  if (found == files_.end()) return Failure{not_found_error()};
  if (found->second.open_error) return Failure{*found->second.open_error};
  // Each open gets its own copy of the script, so a file opened twice is read from its start both
  // times.
  open_files_.push_back({found->second.script, false});
  // The handle is the index in open_files_. Closing only sets a flag and keeps the entry, so a
  // handle is not reused and later use of a closed one is noticed.
  return FileHandle{static_cast<std::intptr_t>(open_files_.size() - 1)};
}

Result<std::size_t, StreamError> FakePlatform::read_file(FileHandle file, std::span<char> buffer) {
  const auto index = static_cast<std::size_t>(file.value);
  if (file.value < 0 || index >= open_files_.size() || open_files_[index].closed) {
    ADD_FAILURE() << "read of a file that is not open";
    return Failure{invalid_handle_error()};
  }
  return read_script(open_files_[index].script, buffer);
}

void FakePlatform::close_file(FileHandle file) {
  const auto index = static_cast<std::size_t>(file.value);
  if (file.value < 0 || index >= open_files_.size() || open_files_[index].closed) {
    ADD_FAILURE() << "close of a file that is not open";
    return;
  }
  open_files_[index].closed = true;
}

Result<std::size_t, StreamError> FakePlatform::write(StandardStream stream,
                                                     std::span<const char> bytes) {
  check_not_blocked(stream);
  Sink& target = sink(stream);
  WriteCall call{std::string(bytes.data(), bytes.size()), 0, std::nullopt};
  const std::size_t number = target.calls.size() + 1;

  const WriteFault* fault = nullptr;
  // The first matching fault in the order added wins: one lasting from call 2 onwards hides one
  // added later for call 3.
  for (const WriteFault& candidate : target.faults) {
    if (candidate.call == number || (candidate.from_then_on && candidate.call < number)) {
      fault = &candidate;
      break;
    }
  }
  if (fault != nullptr && fault->error) {
    call.error = fault->error;
    target.calls.push_back(call);
    note_outcome(stream, fault->error);
    return Failure{*fault->error};
  }
  // The smallest bound wins: 10 bytes offered with a stream limit of 8 and a fault limit of 3
  // gives 3 taken.
  call.taken = std::min(bytes.size(),
                        fault == nullptr ? target.limit : std::min(target.limit, fault->limit));
  target.calls.push_back(call);
  return call.taken;
}

Result<Done, StreamError> FakePlatform::wait_until_ready(StandardStream stream) {
  waits_.push_back(stream);
  bool& blocked = blocked_[static_cast<int>(stream)];
  EXPECT_TRUE(blocked) << "a wait without a call that would block";
  blocked = false;
  return Done{};
}

void FakePlatform::note_outcome(StandardStream stream, const std::optional<StreamError>& error) {
  // Any error other than WouldBlock clears the mark.
  blocked_[static_cast<int>(stream)] =
      error.has_value() && error->kind() == StreamErrorKind::WouldBlock;
}

void FakePlatform::check_not_blocked(StandardStream stream) const {
  EXPECT_FALSE(blocked_[static_cast<int>(stream)]) << "a call repeated without a wait";
}

std::string FakePlatform::error_message(std::int32_t code) const {
  const auto found = messages_.find(code);
  if (found != messages_.end()) return found->second;
  return "fake error " + std::to_string(code);
}

FakePlatform::Sink& FakePlatform::sink(StandardStream stream) {
  // The failure does not stop the call, which goes on with the error stream's sink.
  if (stream == StandardStream::Input) ADD_FAILURE() << "write to the input stream";
  return stream == StandardStream::Output ? output_ : error_;
}

const FakePlatform::Sink& FakePlatform::sink(StandardStream stream) const {
  if (stream == StandardStream::Input) ADD_FAILURE() << "write to the input stream";
  return stream == StandardStream::Output ? output_ : error_;
}

}  // namespace kestrilon::streams
