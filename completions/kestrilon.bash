# bash completion for kestrilon: its options, and the files that --check reads.
# Installed as /usr/share/bash-completion/completions/kestrilon, or sourced from ~/.bashrc.

_kestrilon() {
  local current=${COMP_WORDS[COMP_CWORD]} word check=0 options_ended=0 i
  local -a options=(--line-number -n --check --files-from= --help -h -? --version -V --)
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $options_ended -eq 0 ]]; then
      case $word in
        --) options_ended=1 ;;
        --check) check=1 ;;
      esac
    fi
  done
  COMPREPLY=()
  # The list that --files-from reads: a file, in the same word after = or in the next one. bash
  # may break the word at = (COMP_WORDBREAKS), which leaves "--files-from" "=" "LIST".
  local before= list=
  ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $current == = && $before == --files-from ]]; then
    before=--files-from= current=
  elif [[ $before == = ]] && ((COMP_CWORD > 2)); then
    before=${COMP_WORDS[COMP_CWORD-2]}=
  fi
  if [[ $options_ended -eq 0 &&
        ($current == --files-from=* || $before == --files-from || $before == --files-from=) ]]; then
    list=${current#--files-from=}
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$list")
    return
  fi
  if [[ $options_ended -eq 0 && $current == -* ]]; then
    local option given=" ${COMP_WORDS[*]:1:COMP_CWORD-1} "
    for option in "${options[@]}"; do
      # An option given already, in either spelling, is not offered again: with --check, twice
      # is an error.
      case $option in
        -n | --line-number) [[ $given == *" -n "* || $given == *" --line-number "* ]] && continue ;;
        --check) [[ $given == *" --check "* ]] && continue ;;
        --files-from=) [[ $given == *" --files-from"[=\ ]* ]] && continue ;;
      esac
      [[ $option == "$current"* ]] && COMPREPLY+=("$option")
    done
    # An option that takes its value after = is completed without a space after it.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  elif [[ $check -eq 1 ]]; then
    # The files to check; a folder is offered too, to go into.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
  fi
  # Anything else (a redirection's file, a word the filter ignores) is left to bash's default.
}
complete -o default -F _kestrilon kestrilon
