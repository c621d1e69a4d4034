# Prints the command line `kestrilon WORDS` as Tab leaves it in an interactive zsh with the
# completions of COMPLETIONS_DIR: zsh completes only inside its line editor, so the line is typed
# into a zsh on a pseudo-terminal (the zsh/zpty module), then Tab, then keys that turn the line
# into a command printing it. The keys are handled in order, so what is printed is the line that
# the completion left. The marker's `${:-:}` keeps the echo of the typed keys apart from the
# output.
#   zsh -f complete-in-zsh.zsh COMPLETIONS_DIR WORDS
zmodload zsh/zpty
zpty -b session zsh -f -i
zpty -w session "PS1=; PROMPT_EOL_MARK=; fpath=(${(q)1} \$fpath)"
zpty -w session "autoload -Uz compinit && compinit -u -D && setopt no_beep"
# Tab; Ctrl-A, the start of a print command, Ctrl-E, its end; Enter.
zpty -w -n session "kestrilon $2"$'\t\x01print -r -- "EDITED${:-:}\x05|"\r'
typed=
while (( SECONDS < 30 )); do
  if zpty -r -t session chunk; then typed+=$chunk; else sleep 0.05; fi
  [[ $typed == *EDITED:*\|* ]] && break
done
zpty -d session
if [[ $typed != *EDITED:*\|* ]]; then
  print -u2 "zsh printed no line within 30 seconds:"
  print -u2 -r -- "$typed"
  exit 1
fi
typed=${typed#*EDITED:}
print -r -- "${typed%%|*}"
