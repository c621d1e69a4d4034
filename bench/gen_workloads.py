#!/usr/bin/env python3
"""Writes the benchmark workloads: seeded, so the same arguments always give the same bytes.

    gen_workloads.py --out DIR [--size-mb 300] [--long-line-mb 100] [--seed 20261220] [--only NAME]

Files written into DIR:
  mixed.jsonl    ~10% events, ~88% other records, ~2% unparseable lines
  events.jsonl   event records only
  records.jsonl  other records only: valid JSON, nothing to translate, so no output at all
  long.jsonl     one event line of --long-line-mb megabytes (a large array, then a large envelope)
  nested.jsonl   records nested 100 to 127 deep, about one in ten an event
  clean.jsonl    ~10% events, ~90% other records, every line one that the simdjson DOM parser
                 takes: no unparseable lines and no integers beyond 64 bits
  posts.jsonl    social-media posts of about 5 KB a line, as a service's API hands them out: many
                 short strings with escapes and non-ASCII, a nested user object, arrays of
                 entities, numbers, now and then a quoted post inside; ~5% of them events whose
                 envelope is the post's text. Every line one that the simdjson DOM parser takes

Sizes are in decimal megabytes (10^6 bytes); a stream stops at the first line that reaches its size.
"""

import argparse
import json
import multiprocessing
import os
import random
import sys

MB = 1_000_000

# Words in several scripts, so that envelopes and strings hold multi-byte UTF-8 of every length.
WORDS = (
    "the build is green deploy staging rollback queue worker ready done please check "
    "merge request review approved failed retry latency budget alert cleared "
    "café naïve résumé déjà Zürich Grüße Straße façade crème brûlée "
    "日本語 テキスト 東京 こんにちは 中文 数据 한국어 "
    "Ελληνικά Привет мир שלום مرحبا हिन्दी "
    "✓ ✗ → ★ € £ ¥ ☕ 🚀 😀 🎉 👍🏽"
).split()

ASCII_WORDS = (
    "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
    "sigma tau upsilon phi chi psi omega host disk load cpu ratio seq state ok warn note"
).split()

# Numerals of every shape the grammar allows, written exactly as they stand.
NUMBER_SHAPES = (
    "0", "-0", "1", "-1", "7", "42", "-17", "65535", "4294967296", "9007199254740993",
    "9223372036854775807", "-9223372036854775808", "18446744073709551615",
    "18446744073709551616", "123456789012345678901234567890", "-98765432109876543210",
    "0.0", "-0.0", "0.1", "0.2", "0.30000000000000004", "3.14159", "2.718281828459045",
    "3.141592653589793238462643383279502884197", "-2.5e-8", "1e5", "1E5", "1e+5", "1E-5",
    "6.02214076e23", "6.02214076E+23", "1.7976931348623157e308", "2.2250738585072014e-308",
    "5e-324", "4.9e-324", "1e-400", "0.000001", "123.456e-7", "-0.5", "100e-2",
    "9.999999999999999e22", "1e22", "1e23", "0e10", "-0e-10", "12345678901234567890e-10",
)


def beyond_64_bits(numeral):
    """An integer numeral outside the signed and unsigned 64-bit ranges, which the simdjson DOM
    parser refuses (kestrilon reads it as a double)."""
    if any(c in numeral for c in ".eE"):
        return False
    return not -(2 ** 63) <= int(numeral) < 2 ** 64


# The shapes of the clean workload: all of the above but the integers the DOM parser refuses.
DOM_NUMBER_SHAPES = tuple(n for n in NUMBER_SHAPES if not beyond_64_bits(n))

# The shapes that number() draws from; the clean workload narrows them (see write_workload).
number_shapes = NUMBER_SHAPES

# One mark out of these goes into each envelope line, so that every escape and raw special the
# output writer must handle turns up throughout the stream: quotes, backslashes, tabs, the solidus
# (raw and escaped), U+2028, and the rarer control bytes and DEL.
ENVELOPE_MARKS = (
    ('"quoted"', 40), ("back\\slash", 20), ("tab\there", 20), ("a/b", 20), ("esc\\/aped", 10),
    ("\u2028", 5), ("\u0001", 2), ("\u001f", 2), ("\u000b", 2), ("\b\f", 2), ("\u007f", 1),
)


def weighted_marks():
    out = []
    for mark, weight in ENVELOPE_MARKS:
        out.extend([mark] * weight)
    return out


MARKS = weighted_marks()


def encode_string(rng, text):
    """A JSON string for `text`, in one of three spellings: raw UTF-8, every non-ASCII character as
    a \\u escape (surrogate pairs above the BMP), or raw with the solidus escaped."""
    mode = rng.random()
    if mode < 0.6:
        return json.dumps(text, ensure_ascii=False)
    if mode < 0.9:
        return json.dumps(text, ensure_ascii=True)
    return json.dumps(text, ensure_ascii=False).replace("/", "\\/")


def words(rng, target_bytes, vocabulary=WORDS):
    parts = []
    size = 0
    while size < target_bytes:
        word = rng.choice(vocabulary)
        parts.append(word)
        size += len(word.encode()) + 1
    return " ".join(parts)


def envelope_text(rng, target_bytes):
    """Envelope text of about `target_bytes` bytes with line breaks of each kind and a mark."""
    lines = []
    size = 0
    while size < target_bytes:
        line = words(rng, rng.randint(8, 80))
        if rng.random() < 0.5:
            mark = rng.choice(MARKS)
            cut = rng.randint(0, len(line))
            line = line[:cut] + mark + line[cut:]
        lines.append(line)
        size += len(line.encode()) + 1
    text = ""
    for i, line in enumerate(lines):
        if i:
            text += rng.choice(("\n", "\n", "\r\n", "\r", "\n\n"))
        text += line
    raw = text.encode()
    if len(raw) > target_bytes + 8:
        text = raw[: max(target_bytes, 20)].decode(errors="ignore")
    if rng.random() < 0.1:
        text += "\n"
    return text


def event_record(rng, serial):
    envelope = encode_string(rng, envelope_text(rng, rng.randint(20, 400)))
    members = [
        '"type":"event"',
        '"envelope":' + envelope,
        '"id":%d' % serial,
    ]
    if rng.random() < 0.5:
        members.append('"at":"2026-12-20T05:%02d:%02dZ"' % (serial // 60 % 60, serial % 60))
    if rng.random() < 0.3:
        members.append('"source":{"host":"ci-%d","tags":["a","b"],"prio":%s}'
                       % (serial % 97, number(rng)))
    # The selection must not depend on the members' order.
    rng.shuffle(members)
    if rng.random() < 0.1:
        members.insert(0, '"type":"draft"')  # a repeated name: only the last one counts
    return "{" + ",".join(members) + "}"


def number(rng):
    """Mostly the numbers of ordinary records; one in five of the rarer shapes above."""
    roll = rng.random()
    if roll < 0.4:
        text = str(rng.randrange(10 ** rng.randint(1, 10)))
    elif roll < 0.7:
        text = "%.*f" % (rng.randint(1, 6), rng.uniform(0, 10 ** rng.randint(0, 6)))
    elif roll < 0.8:
        text = "%.*e" % (rng.randint(0, 8), rng.uniform(0, 10) * 10.0 ** rng.randint(-30, 30))
    else:
        return rng.choice(number_shapes)
    return "-" + text if rng.random() < 0.2 else text


def scalar(rng):
    roll = rng.random()
    if roll < 0.45:
        return number(rng)
    if roll < 0.85:
        vocabulary = WORDS if rng.random() < 0.4 else ASCII_WORDS
        text = words(rng, rng.randint(1, 40), vocabulary)
        if rng.random() < 0.15:
            text += rng.choice(('\n', '"', '\\', '\t', '/'))
        return encode_string(rng, text)
    return rng.choice(("true", "false", "null"))


def value(rng, budget, depth):
    """A value of about `budget` bytes: objects and arrays down to a few levels, then scalars."""
    if budget < 24 or depth >= 6:
        return scalar(rng)
    if rng.random() < 0.55:
        members = []
        size = 0
        while size < budget:
            name = encode_string(rng, rng.choice(ASCII_WORDS) + ("_%d" % rng.randint(0, 99)))
            item = value(rng, rng.randint(8, max(8, budget // 2)), depth + 1)
            members.append(name + ":" + item)
            size += len(members[-1]) + 1
        return "{" + ",".join(members) + "}"
    items = []
    size = 0
    while size < budget:
        items.append(value(rng, rng.randint(4, max(4, budget // 3)), depth + 1))
        size += len(items[-1]) + 1
    return "[" + ",".join(items) + "]"


# Records that look close to events but are not one: selection must pass them over.
DECOYS = (
    '{"type":"Event","envelope":"x"}', '{"type":"event ","envelope":"x"}',
    '{"type":"event","envelope":null}', '{"type":"event","envelope":5}',
    '{"type":"event","type":"other","envelope":"x"}', '[{"type":"event","envelope":"x"}]',
    '{"type":"event","envelop":"x"}', '{"kind":"event","envelope":"x"}',
)


def other_record(rng, serial):
    if rng.random() < 0.01:
        return rng.choice(DECOYS)
    kind = rng.choice(("metric", "log", "trace", "audit", "heartbeat"))
    head = '{"type":"%s","seq":%d,' % (kind, serial)
    target = rng.randint(200, 1000)
    members = []
    size = len(head)
    while size < target - 8:
        name = encode_string(rng, rng.choice(ASCII_WORDS))
        item = value(rng, rng.randint(16, max(16, (target - size) // 2)), 1)
        members.append(name + ":" + item)
        size += len(members[-1]) + 1
    return head + ",".join(members) + "}"


def unparseable_line(rng, serial):
    """A line that the reader must reject. Event-shaped lines are only ever cut short, which every
    JSON reader refuses; the faults that lenient readers accept (raw control bytes, bad UTF-8,
    too deep nesting, NaN) only come in records that would not be events anyway."""
    roll = rng.random()
    if roll < 0.35:
        full = event_record(rng, serial) if rng.random() < 0.5 else other_record(rng, serial)
        return full[: rng.randint(1, len(full) - 1)].rstrip("\\")
    if roll < 0.45:
        return other_record(rng, serial) + rng.choice((" x", ",", "}", " {}", "]"))
    if roll < 0.55:
        record = other_record(rng, serial)
        return record.replace(",", " ", 1)
    if roll < 0.65:
        return '{"type":"log","msg":"bad escape \\x41 here","seq":%d}' % serial
    if roll < 0.72:
        return '{"type":"log","msg":"raw\ttab","seq":%d}' % serial
    if roll < 0.79:
        return '{"type":"log","depth":' + "[" * 128 + "]" * 128 + "}"
    if roll < 0.86:
        return '{"type":"metric","v":NaN,"seq":%d}' % serial
    if roll < 0.93:
        return '{"type":"log","n":1e400,"seq":%d}' % serial
    return "not json at all %d" % serial


def nested_record(rng, serial):
    """A record whose deepest value is 100 to 127 levels down (the top-level object is level 1)."""
    depth = rng.randint(100, 127)
    opened = []
    text = ""
    for level in range(2, depth + 1):
        if rng.random() < 0.5:
            text += '{"k%d":%s,"n":' % (level, scalar(rng)) if rng.random() < 0.3 else '{"n":'
            opened.append("}")
        else:
            text += "[%s," % scalar(rng) if rng.random() < 0.3 else "["
            opened.append("]")
    text += scalar(rng)
    text += "".join(reversed(opened))
    if rng.random() < 0.1:
        envelope = encode_string(rng, envelope_text(rng, rng.randint(20, 400)))
        return '{"type":"event","deep":%s,"envelope":%s}' % (text, envelope)
    return '{"type":"deep","seq":%d,"v":%s}' % (serial, text)


# Lines are drawn from a pool of distinct lines made once per stream: building each line anew
# would take minutes per stream, and a pool of this size already spans several megabytes, so the
# programs under test see no repetition that their caches could exploit.
POOL_LINES = 12000


def write_stream(path, size, make_line, rng, pool_lines=POOL_LINES):
    pool = [make_line(rng, serial) + b"\n" for serial in range(pool_lines)]
    written = 0
    lines = 0
    with open(path, "wb", buffering=1 << 20) as out:
        while written < size:
            line = pool[rng.randrange(pool_lines)]
            out.write(line)
            written += len(line)
            lines += 1
    return written, lines


def mixed_line(rng, serial):
    roll = rng.random()
    if roll < 0.10:
        return event_record(rng, serial).encode()
    if roll < 0.12:
        if rng.random() < 0.1:
            return b'{"type":"log","msg":"latin-1 caf\xe9","seq":%d}' % serial  # not UTF-8
        return unparseable_line(rng, serial).encode()
    raw = other_record(rng, serial).encode()
    if rng.random() < 0.01:
        raw += b"\r"  # a CRLF line end
    return raw


def clean_line(rng, serial):
    """A line of the clean workload: an event one time in ten, another record otherwise."""
    if rng.random() < 0.10:
        return event_record(rng, serial).encode()
    return other_record(rng, serial).encode()


def encoded(make_text):
    return lambda rng, serial: make_text(rng, serial).encode()


def write_long_line(path, size, rng):
    """One event line of `size` bytes: a large array of records, then an envelope of line after
    line of text, so that both the reading of values and a huge string are measured."""
    with open(path, "wb", buffering=1 << 20) as out:
        head = b'{"type":"event","id":1,"data":['
        out.write(head)
        written = len(head)
        pool = [other_record(rng, serial).encode() for serial in range(POOL_LINES // 4)]
        first = True
        half = size // 2
        while written < half:
            item = (b"" if first else b",") + pool[rng.randrange(len(pool))]
            first = False
            out.write(item)
            written += len(item)
        middle = b'],"envelope":"'
        out.write(middle)
        written += len(middle)
        tail = b'"}\n'
        while written < size - len(tail):
            chunk = json.dumps(envelope_text(rng, 400) + "\n", ensure_ascii=False)[1:-1].encode()
            if len(chunk) > size - len(tail) - written:
                # Cutting the text could split an escape or a character: fill the rest plainly.
                chunk = b"x" * (size - len(tail) - written)
            out.write(chunk)
            written += len(chunk)
        out.write(tail)
        written += len(tail)
    return written, 1


# The posts workload: the shape of a post as a social-media service's API hands it out.
POST_WORDS = WORDS + ASCII_WORDS + (
    "lol omg this is so true can't wait for the weekend just shipped a new release thanks everyone "
    "who came to the meetup tonight the keynote was great see you all next year at the conference "
    "breaking news live update photo video thread reply follow"
).split()
EMOJI = ("😀", "😂", "🎉", "👍", "🔥", "❤️", "🙏", "✨", "🚀", "👀", "💯", "🤔", "😭", "🇫🇷", "👍🏽")
SOURCES = ('<a href="http://example.com/download/iphone" rel="nofollow">Client for iPhone</a>',
           '<a href="http://example.com/download/android" rel="nofollow">Client for Android</a>',
           '<a href="https://example.com" rel="nofollow">Web App</a>')
LANGS = ("en", "ja", "fr", "de", "es", "ko", "ru", "und")


def post_text(rng, words_wanted):
    parts = []
    for _ in range(words_wanted):
        roll = rng.random()
        if roll < 0.07:
            parts.append("#" + rng.choice(ASCII_WORDS))
        elif roll < 0.12:
            parts.append("@" + rng.choice(ASCII_WORDS) + str(rng.randint(0, 999)))
        elif roll < 0.17:
            parts.append(rng.choice(EMOJI))
        elif roll < 0.19:
            parts.append("https://t.example/" + "".join(rng.choice("abcdefghijkXYZ0123") for _ in range(10)))
        elif roll < 0.21:
            parts.append(rng.choice(('"quoted"', "it's", "a\\b", "line\nbreak", "tab\tbed", "&amp;", "&gt;")))
        else:
            parts.append(rng.choice(POST_WORDS))
    return " ".join(parts)


def created_at(rng):
    return "%s %s %02d %02d:%02d:%02d +0000 20%02d" % (
        rng.choice(("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")),
        rng.choice(("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")),
        rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59), rng.randint(8, 26))


def post_user(rng):
    uid = rng.randrange(10 ** rng.randint(5, 18))
    name = words(rng, rng.randint(4, 20), POST_WORDS)
    screen = rng.choice(ASCII_WORDS) + "_" + str(rng.randint(0, 99999))
    return {
        "id": uid, "id_str": str(uid), "name": name, "screen_name": screen,
        "location": rng.choice(("", "Tokyo, Japan", "Paris", "Zürich 🇨🇭", "東京都", "NYC", "São Paulo")),
        "description": post_text(rng, rng.randint(0, 30)),
        "url": None if rng.random() < 0.5 else "https://t.example/" + screen,
        "entities": {"description": {"urls": []}},
        "protected": False, "followers_count": rng.randrange(10 ** rng.randint(1, 7)),
        "friends_count": rng.randrange(10 ** rng.randint(1, 5)), "listed_count": rng.randrange(1000),
        "created_at": created_at(rng), "favourites_count": rng.randrange(10 ** rng.randint(1, 6)),
        "utc_offset": None, "time_zone": None, "geo_enabled": rng.random() < 0.3,
        "verified": rng.random() < 0.05, "statuses_count": rng.randrange(10 ** rng.randint(1, 6)),
        "lang": rng.choice(LANGS), "contributors_enabled": False, "is_translator": False,
        "profile_background_color": "%06X" % rng.randrange(1 << 24),
        "profile_background_image_url": "http://abs.example.com/images/themes/theme%d/bg.png" % rng.randint(1, 20),
        "profile_background_image_url_https": "https://abs.example.com/images/themes/theme%d/bg.png" % rng.randint(1, 20),
        "profile_background_tile": rng.random() < 0.2,
        "profile_image_url": "http://pbs.example.com/profile_images/%d/%s_normal.jpg" % (rng.randrange(10 ** 18), screen),
        "profile_image_url_https": "https://pbs.example.com/profile_images/%d/%s_normal.jpg" % (rng.randrange(10 ** 18), screen),
        "profile_link_color": "%06X" % rng.randrange(1 << 24),
        "profile_sidebar_border_color": "%06X" % rng.randrange(1 << 24),
        "profile_text_color": "333333", "profile_use_background_image": True,
        "default_profile": rng.random() < 0.5, "default_profile_image": False,
        "following": False, "follow_request_sent": False, "notifications": False,
    }


def post_object(rng, serial, depth=0):
    text = post_text(rng, rng.randint(15, 70))
    pid = rng.randrange(10 ** 17, 10 ** 18)
    mentions = [{"screen_name": rng.choice(ASCII_WORDS), "name": words(rng, rng.randint(3, 16), POST_WORDS),
                 "id": rng.randrange(10 ** 12), "id_str": "", "indices": [rng.randint(0, 90), rng.randint(90, 140)]}
                for _ in range(rng.randint(0, 3))]
    for m in mentions:
        m["id_str"] = str(m["id"])
    post = {
        "created_at": created_at(rng), "id": pid, "id_str": str(pid), "text": text,
        "source": rng.choice(SOURCES), "truncated": False,
        "in_reply_to_status_id": None if rng.random() < 0.7 else rng.randrange(10 ** 17),
        "in_reply_to_user_id": None, "in_reply_to_screen_name": None,
        "user": post_user(rng),
        "geo": None, "coordinates": None if rng.random() < 0.9 else {
            "type": "Point", "coordinates": [round(rng.uniform(-180, 180), 6), round(rng.uniform(-90, 90), 6)]},
        "place": None, "contributors": None,
        "is_quote_status": False, "retweet_count": rng.randrange(10 ** rng.randint(1, 5)),
        "favorite_count": rng.randrange(10 ** rng.randint(1, 5)),
        "entities": {
            "hashtags": [{"text": rng.choice(ASCII_WORDS), "indices": [rng.randint(0, 70), rng.randint(70, 140)]}
                         for _ in range(rng.randint(0, 4))],
            "symbols": [], "user_mentions": mentions,
            "urls": [{"url": "https://t.example/%d" % rng.randrange(10 ** 8),
                      "expanded_url": "https://www.example.org/news/%d/%s" % (rng.randrange(10 ** 6), rng.choice(ASCII_WORDS)),
                      "display_url": "example.org/news/…", "indices": [rng.randint(0, 70), rng.randint(70, 140)]}
                     for _ in range(rng.randint(0, 2))],
        },
        "favorited": False, "retweeted": False, "possibly_sensitive": rng.random() < 0.05,
        "filter_level": "low", "lang": rng.choice(LANGS),
        "metadata": {"iso_language_code": rng.choice(LANGS), "result_type": "recent"},
    }
    if depth == 0 and rng.random() < 0.75:
        post["quoted_status"] = post_object(rng, serial, depth + 1)
        post["is_quote_status"] = True
    return post


def post_line(rng, serial):
    """A line of the posts workload: a post of about 5 KB, an event one time in twenty."""
    post = post_object(rng, serial)
    if rng.random() < 0.05:
        record = {"type": "event", "envelope": post["text"], "post": post}
    else:
        record = {"type": "post", "seq": serial, "post": post}
    # As the services spell them: most escape every non-ASCII character and the solidus, the rest
    # write UTF-8 as it is.
    if rng.random() < 0.5:
        return json.dumps(record, ensure_ascii=True, separators=(",", ":")).replace("/", "\\/").encode()
    return json.dumps(record, ensure_ascii=False, separators=(",", ":")).encode()


WORKLOADS = ("mixed", "events", "records", "long", "nested", "clean", "posts")


def write_workload(job):
    name, args = job
    global number_shapes
    number_shapes = DOM_NUMBER_SHAPES if name == "clean" else NUMBER_SHAPES
    size = int(args.size_mb * MB)
    # Each workload has its own generator, so that one can be written alone with the same bytes.
    rng = random.Random(args.seed * 16 + WORKLOADS.index(name))
    path = os.path.join(args.out, name + ".jsonl")
    if name == "mixed":
        written, lines = write_stream(path, size, mixed_line, rng)
    elif name == "events":
        written, lines = write_stream(path, size, encoded(event_record), rng)
    elif name == "records":
        written, lines = write_stream(path, size, encoded(other_record), rng)
    elif name == "long":
        written, lines = write_long_line(path, int(args.long_line_mb * MB), rng)
    elif name == "clean":
        written, lines = write_stream(path, size, clean_line, rng)
    elif name == "posts":
        written, lines = write_stream(path, size, post_line, rng, POOL_LINES // 4)
    else:
        written, lines = write_stream(path, size, encoded(nested_record), rng)
    return name, written, lines, path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--size-mb", type=float, default=300)
    parser.add_argument("--long-line-mb", type=float, default=100)
    parser.add_argument("--seed", type=int, default=20261220)
    parser.add_argument("--only", action="append", choices=WORKLOADS,
                        help="write only this workload (repeatable)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    names = [name for name in WORKLOADS if not args.only or name in args.only]
    with multiprocessing.Pool(min(len(names), os.cpu_count() or 1)) as workers:
        for name, written, lines, path in workers.imap(write_workload, [(name, args) for name in names]):
            print("%-8s %12d bytes %9d lines  %s" % (name, written, lines, path), file=sys.stderr)


if __name__ == "__main__":
    main()
