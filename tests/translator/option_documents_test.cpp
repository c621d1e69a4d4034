// The completions and the manual page name every option of the table, and no option that it
// lacks: each document is read as its own language writes an option, so that a word in a
// description or a condition does not count.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "translator/command_line.h"

#ifndef KESTRILON_SOURCE_DIR
#error "KESTRILON_SOURCE_DIR must name the source tree"
#endif

namespace kestrilon::translator {
namespace {

using WordSet = std::set<std::string, std::less<>>;

std::string read_source(const std::string& relative) {
  const std::string path = std::string(KESTRILON_SOURCE_DIR) + "/" + relative;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An option's word as a document names it, "--format" for "--format=" or "--format=FORMAT".
std::string without_value(std::string word) {
  const std::size_t equals = word.find('=');
  if (equals != std::string::npos) word.erase(equals);
  return word;
}

void add_matches(const std::string& text, const std::regex& pattern, WordSet& words,
                 const std::string& prefix = "") {
  for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match) {
    words.insert(without_value(prefix + (*match)[1].str()));
  }
}

// zsh: the argument definitions of _arguments, {-n,--line-number}'[...]' and '--check[...]'.
WordSet zsh_words(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\\?)"), "?");
  WordSet words;
  WordSet braced;
  add_matches(text, std::regex(R"(\{([^}]+)\}'\[)"), braced);
  for (const std::string& list : braced) {
    std::stringstream items(list);
    for (std::string item; std::getline(items, item, ',');) words.insert(without_value(item));
  }
  add_matches(text, std::regex(R"('(?:\([^)]*\)'?)?(-[^'\[(\s]+)'?\[)"), words);
  return words;
}

// bash: the words of the array `options=(...)`, but "--", which ends them.
WordSet bash_words(const std::string& text) {
  std::smatch array;
  EXPECT_TRUE(std::regex_search(text, array, std::regex(R"(options=\(([^)]*)\))")));
  WordSet words;
  std::stringstream items(array[1].str());
  for (std::string item; items >> item;) {
    if (item != "--") words.insert(without_value(item));
  }
  return words;
}

// fish: the -s and -l of each `complete`, its quoted descriptions and conditions left out.
WordSet fish_words(const std::string& commented) {
  const std::string quoted = std::regex_replace(commented, std::regex(R"((^|\n)#[^\n]*)"), "$1");
  std::string text;
  const std::regex quote(R"('[^']*')");
  std::sregex_token_iterator piece(quoted.begin(), quoted.end(), quote, {-1, 0});
  for (const std::sregex_token_iterator end; piece != end; ++piece) {
    const std::string part = piece->str();
    if (!part.starts_with('\'') || part.find(' ') == std::string::npos) text += part;
  }
  WordSet words;
  add_matches(text, std::regex(R"(-s '?([^' \n]+)'?)"), words, "-");
  add_matches(text, std::regex(R"(-l ([A-Za-z0-9-]+))"), words, "--");
  return words;
}

// The manual page: the tags of OPTIONS (the line after each .TP), but "--", which ends them.
WordSet manual_words(const std::string& text) {
  const std::size_t start = text.find("\n.SH OPTIONS\n");
  EXPECT_NE(start, std::string::npos);
  const std::size_t end = text.find("\n.SH ", start + 1);
  std::stringstream section(text.substr(start, end - start));
  WordSet words;
  bool tag = false;
  for (std::string line; std::getline(section, line);) {
    if (tag) {
      line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      line = std::regex_replace(line, std::regex(R"(\\f[A-Z])"), " ");
      add_matches(line, std::regex(R"((?:^|[\s"\[,])(-[^\s"\[\],]+))"), words);
      words.erase("--");
    }
    tag = line == ".TP";
  }
  return words;
}

TEST(OptionDocuments, NameEveryOptionOfTheTable) {
  WordSet table;
  for (const OptionRow& row : kOptions) {
    table.insert(std::string(row.long_word));
    for (const std::string_view word : row.short_words) {
      if (!word.empty()) table.insert(std::string(word));
    }
  }
  struct Document {
    const char* path;
    WordSet words;
  };
  const Document documents[] = {
      {"completions/_kestrilon", zsh_words(read_source("completions/_kestrilon"))},
      {"completions/kestrilon.bash", bash_words(read_source("completions/kestrilon.bash"))},
      {"completions/kestrilon.fish", fish_words(read_source("completions/kestrilon.fish"))},
      {"man/kestrilon.1.in", manual_words(read_source("man/kestrilon.1.in"))},
  };
  for (const Document& document : documents) {
    for (const std::string& word : table) {
      EXPECT_TRUE(document.words.contains(word)) << document.path << " lacks " << word;
    }
    for (const std::string& word : document.words) {
      EXPECT_TRUE(table.contains(word)) << document.path << " names " << word << ", no option";
    }
  }
}

// An option that takes a fixed few values has them completed, all and in the table's order, in
// each shell's words for a list of them.
TEST(OptionDocuments, CompleteEveryValueOfAnOption) {
  const char* const completions[] = {"completions/_kestrilon", "completions/kestrilon.bash",
                                     "completions/kestrilon.fish"};
  for (const OptionRow& row : kOptions) {
    if (row.values.empty()) continue;
    std::string words;
    for (const std::string_view value : row.values) {
      if (!words.empty()) words += ' ';
      words += value;
    }
    for (const char* path : completions) {
      const std::string text = read_source(path);
      // zsh (text json github), bash -W 'text json github', fish -a 'text json github'.
      EXPECT_TRUE(text.find("(" + words + ")") != std::string::npos ||
                  text.find("'" + words + "'") != std::string::npos)
          << path << " does not complete " << row.long_word << " with " << words;
    }
  }
}

}  // namespace
}  // namespace kestrilon::translator
