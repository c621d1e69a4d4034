# fish completion for kestrilon: its options, and the files that --check reads, *.jsonl first.
# Installed as /usr/share/fish/vendor_completions.d/kestrilon.fish, or put in
# ~/.config/fish/completions/.

# The filter reads standard input and ignores other words: no files unless --check is given.
complete -c kestrilon -f
# An option given already is not offered again: with --check, twice is an error.
complete -c kestrilon -s n -l line-number -n 'not __fish_seen_argument -s n -l line-number' \
  -d 'Name the input line and byte column in each notice'
complete -c kestrilon -l check -n 'not __fish_seen_argument -l check' \
  -d 'Check the input, or each FILE, and write no records'
complete -c kestrilon -l files-from -r -F -n 'not __fish_seen_argument -l files-from' \
  -d 'Check the files that a list names (- for standard input)'
complete -c kestrilon -s h -l help -d 'Print the help and exit'
complete -c kestrilon -s '?' -d 'Print the help and exit'
complete -c kestrilon -s V -l version -d 'Print the version and exit'
complete -c kestrilon -n '__fish_seen_argument -l check' -k -a '(__fish_complete_suffix .jsonl)'
