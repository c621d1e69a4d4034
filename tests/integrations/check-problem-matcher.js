// The GitHub Actions problem matcher of the text form held against the program's real notices:
// each line that --check writes on standard error is read as the Actions runner reads it, with
// every matcher of the file tried in turn and the first that matches making one annotation, and
// the annotations are compared with those the findings should give. The runner takes the
// expressions as ECMAScript regular expressions, which is node's RegExp.
//   node check-problem-matcher.js PROGRAM MATCHER_FILE
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [program, matcherFile] = process.argv.slice(2);
if (!program || !matcherFile) {
  console.error('usage: node check-problem-matcher.js PROGRAM MATCHER_FILE');
  process.exit(2);
}

const matchers = JSON.parse(fs.readFileSync(matcherFile, 'utf8')).problemMatcher;
assert.ok(Array.isArray(matchers) && matchers.length > 0, 'the file holds problem matchers');
for (const matcher of matchers) {
  assert.equal(typeof matcher.owner, 'string');
  assert.equal(matcher.pattern.length, 1, `${matcher.owner}: one line per problem`);
}

// The annotation that the runner makes of `line`, or null: the first matcher that matches.
// The runner compares case-insensitively; the results must not depend on it.
function annotate(line, flags) {
  for (const matcher of matchers) {
    const pattern = matcher.pattern[0];
    const found = new RegExp(pattern.regexp, flags).exec(line);
    if (!found) continue;
    const group = (name) => (pattern[name] === undefined ? undefined : found[pattern[name]]);
    const annotation = { owner: matcher.owner, severity: matcher.severity };
    for (const name of ['file', 'line', 'column', 'message']) {
      const value = group(name);
      if (value !== undefined) annotation[name] = value;
    }
    return annotation;
  }
  return null;
}

// A folder of findings: refused lines of several kinds, a column past non-ASCII text (columns
// count bytes), names with spaces, colons, commas and a folder, and a file that is missing.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrilon-matcher-'));
try {
  const write = (name, bytes) => {
    fs.mkdirSync(path.dirname(path.join(work, name)), { recursive: true });
    fs.writeFileSync(path.join(work, name), bytes);
  };
  write('captures/a.jsonl', '{"a":1}\n\n  [1,]\r\n');
  // The ill-formed byte stands after a two-byte letter: byte 8, character 7.
  write('captures/b.jsonl',
    Buffer.concat([Buffer.from('{"é":"'), Buffer.from([0xff]), Buffer.from('"}\n{"x":\n')]));
  write('odd: name, 1:2.jsonl', '{"ü":tru}\n');
  const run = spawnSync(
    program,
    ['--check', 'captures/a.jsonl', 'captures/b.jsonl', 'odd: name, 1:2.jsonl', 'missing.jsonl', '-'],
    { cwd: work, input: '[1,]\n', encoding: 'utf8' },
  );
  assert.equal(run.status, 2, `status of the check: ${run.status}\n${run.stderr}`);
  const lines = run.stderr.split('\n');
  assert.equal(lines.pop(), '', 'the notices end in a line feed');

  const file = (file, line, column, message) => ({
    owner: 'kestrilon', severity: 'error', file, line, column, message,
  });
  const run_wide = (message) => ({ owner: 'kestrilon-run', severity: 'error', message });
  const expected = [
    file('captures/a.jsonl', '3', '6', 'trailing comma'),
    file('captures/b.jsonl', '1', '8', 'stream did not contain valid UTF-8'),
    file('captures/b.jsonl', '2', '5', 'EOF while parsing a value'),
    file('odd: name, 1:2.jsonl', '1', '10', 'expected ident'),
    run_wide(`missing.jsonl: No such file or directory (os error 2)`),
    run_wide('skipping unparseable line: trailing comma at line 1 column 4'),
  ];
  for (const flags of ['', 'i']) {
    const annotations = lines.map((line) => annotate(line, flags));
    assert.deepEqual(annotations, expected, `with flags '${flags}', the notices:\n${run.stderr}`);
  }
  console.log(`${lines.length} notices, ${expected.length} annotations as expected`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
