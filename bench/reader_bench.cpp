// Throughput of the JSON reader on a few representative records: parse_json builds the value,
// the record reader keeps only what the event translation needs.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "reference/parse_json.h"
#include "translator/record_reader.h"

namespace {

// Holds each kind of JSON value, but its type is "metric" and it has no envelope, so the record
// reader has no event to hand over.
std::string mixed_record() {
  return R"({"type":"metric","host":"build-17.example.internal","at":"2026-12-20T05:11:09Z",)"
         R"("seq":184467,"tags":["ci","linux","x86_64"],"load":[0.25,0.5,1.75],)"
         R"("disk":{"used":123456789012,"free":9876543210,"ratio":0.9261},)"
         R"("proc":{"pid":4242,"cmd":"/usr/bin/make -j8 all","env":{"LANG":"C.UTF-8","TZ":"UTC"}},)"
         R"("ok":true,"warn":null,"note":"steady state after warm-up; no alerts raised","n":-17,)"
         R"("samples":[{"t":1,"v":3.5},{"t":2,"v":3.75},{"t":3,"v":4.0e1}]})";
}

std::string string_record() {
  return R"({"type":"event","envelope":"Bonjour l'\u00e9quipe,\r\nla compilation est \"verte\" \u2014 )"
         R"(\u2705 merci \\ \/ \t fin.\nZweite Zeile: Gr\u00fc\u00dfe aus M\u00fcnchen, )"
         "caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80 "
         R"(\ud83d\ude00 and some plain ASCII text to make the string long enough to matter.","id":9})";
}

// Includes the limits of 64-bit integers, an integer beyond them, -0.0 and doubles near both ends
// of their range.
std::string number_record() {
  return R"({"values":[0,1,-1,18446744073709551615,-9223372036854775808,3.14159265358979,)"
         R"(-2.5e-8,6.02214076e23,1e308,5e-324,0.000001,123456789012345678901234567890,)"
         R"(42,7,1.5,2.25,-0.0,1E5,9.999999999999999e22,0.1,0.2,0.3]})";
}

// Even levels open an object and odd ones an array, giving {"k":[{"k":[ and so on around a single
// 1: 100 levels in 401 bytes.
std::string nested_record() {
  std::string text;
  for (int i = 0; i < 100; ++i) text += i % 2 ? "[" : "{\"k\":";
  text += "1";
  // Counts down so that the innermost bracket, the array of level 99, closes first.
  for (int i = 99; i >= 0; --i) text += i % 2 ? "]" : "}";
  return text;
}

template <std::string (*Make)()>
void parse_json(benchmark::State& state) {
  const std::string text = Make();
  for (auto _ : state) {
    // The qualified name is needed because this benchmark is itself called parse_json. The value
    // dies at the end of each round, so freeing it is timed too.
    auto value = kestrilon::json::parse_json(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

template <std::string (*Make)()>
void record_reader(benchmark::State& state) {
  const std::string text = Make();
  // Lives across rounds, so any buffers it keeps are reused.
  kestrilon::translator::RecordReader reader;
  // The reader decodes in place, so each round reads a fresh copy, as each line is fresh, with
  // the padding that a line buffer has after it.
  std::vector<char> line(text.size() + kestrilon::json::kTextPadding);
  for (auto _ : state) {
    // This copy is inside the timed loop, so its cost counts towards the result.
    text.copy(line.data(), text.size());
    auto envelope = reader.read(kestrilon::json::PaddedText{{line.data(), text.size()}});
    benchmark::DoNotOptimize(envelope);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK_TEMPLATE(parse_json, mixed_record)->Name("parse_json/mixed");
BENCHMARK_TEMPLATE(parse_json, string_record)->Name("parse_json/strings");
BENCHMARK_TEMPLATE(parse_json, number_record)->Name("parse_json/numbers");
BENCHMARK_TEMPLATE(parse_json, nested_record)->Name("parse_json/nested");
BENCHMARK_TEMPLATE(record_reader, mixed_record)->Name("record_reader/mixed");
BENCHMARK_TEMPLATE(record_reader, string_record)->Name("record_reader/strings");
BENCHMARK_TEMPLATE(record_reader, number_record)->Name("record_reader/numbers");
BENCHMARK_TEMPLATE(record_reader, nested_record)->Name("record_reader/nested");

}  // namespace

// Defines main, so it must stand outside the namespace.
BENCHMARK_MAIN();
