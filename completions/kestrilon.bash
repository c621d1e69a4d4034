# bash completion for kestrilon: its options, and the files that --check reads.
# Installed as /usr/share/bash-completion/completions/kestrilon, or sourced from ~/.bashrc.

_kestrilon() {
  local current=${COMP_WORDS[COMP_CWORD]} word check=0 options_ended=0 i
  local -a options=(--line-number -n --check --files-from= --format= --summary --help -h -? --version -V --)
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
  # The value of an option that takes one, in the same word after = or in the next one: the list
  # that --files-from reads is a file, --format's one of its words. bash breaks the word at = when
  # COMP_WORDBREAKS holds it, as it does by default, which leaves "--format" "=" "VALUE"; else the
  # candidates keep the option's part of the word.
  local before= value=$current prefix=
  ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $current == = && $before == --* ]]; then
    value=
  elif [[ $before == = ]] && ((COMP_CWORD > 2)); then
    before=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $current == --*=* ]]; then
    before=${current%%=*} value=${current#*=} prefix=${current%%=*}=
  fi
  if [[ $options_ended -eq 0 ]]; then
    case $before in
      --files-from)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
        ;;
      --format) mapfile -t COMPREPLY < <(compgen -W 'text json github' -- "$value") ;;
      *) before= ;;
    esac
    if [[ -n $before ]]; then
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return
    fi
  fi
  if [[ $options_ended -eq 0 && $current == -* ]]; then
    local option given=" ${COMP_WORDS[*]:1:COMP_CWORD-1} "
    for option in "${options[@]}"; do
      # An option given already, in either spelling, is not offered again: with --check, twice
      # is an error.
      case $option in
        -n | --line-number) [[ $given == *" -n "* || $given == *" --line-number "* ]] && continue ;;
        --check | --summary) [[ $given == *" $option "* ]] && continue ;;
        --files-from= | --format=) [[ $given == *" ${option%=}"[=\ ]* ]] && continue ;;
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
