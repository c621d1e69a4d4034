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
# An option with a value is given already in either form, --format=json or --format json; the
# word after it is its value.
function __kestrilon_given -a option
  string match -qr -- "^$option(=.*)?\$" (commandline -opc)
end
complete -c kestrilon -l files-from -r -F \
  -n 'not __kestrilon_given --files-from; or __fish_prev_arg_in --files-from' \
  -d 'Check the files that a list names (- for standard input)'
complete -c kestrilon -l format -x -a 'text json github' \
  -n 'not __kestrilon_given --format; or __fish_prev_arg_in --format' \
  -d 'Write the findings as text, JSON Lines or workflow commands'
complete -c kestrilon -l summary -n 'not __fish_seen_argument -l summary' \
  -d 'Write the counts of the lines read at the end'
complete -c kestrilon -s h -l help -d 'Print the help and exit'
complete -c kestrilon -s '?' -d 'Print the help and exit'
complete -c kestrilon -s V -l version -d 'Print the version and exit'
complete -c kestrilon -n '__fish_seen_argument -l check' -k -a '(__fish_complete_suffix .jsonl)'
