# bash completion for ambertide-cli
_ambertide_cli() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local commands="search check get serve fetch help"
  local platforms="0 1 2 3 4 5 6 7 8 9 10 11 12 13 qq netease qianqian xiami kuwo kugou 5sing 1ting migu lyrics ximalaya qingting lizhi yinyuetai any"
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --config) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done
  case $prev in
    --platform) COMPREPLY=($(compgen -W "$platforms" -- "$cur")); return ;;
    --mode) COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$cur")); return ;;
    --gateway) COMPREPLY=($(compgen -W "auto classic musicu" -- "$cur")); return ;;
    --method) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur")); return ;;
    --quality) COMPREPLY=($(compgen -W "best flac 320 128" -- "$cur")); return ;;
    -o) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --output|--password-file|--proxy-password-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --list|--listen) return ;;
    --config) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --data|--cookies|--header|--user|--password|--proxy|--proxy-user|--proxy-password|--timeout) return ;;
  esac
  case $command in
    "") COMPREPLY=($(compgen -W "$commands --config --help --version" -- "$cur")) ;;
    search) COMPREPLY=($(compgen -W "--platform --mode --gateway --json --list --quality --probe --verbose --help --" -- "$cur")) ;;
    check) COMPREPLY=($(compgen -W "--platform --json --probe --verbose --help" -- "$cur")) ;;
    get) COMPREPLY=($(compgen -W "--platform --quality -o --output --force --no-tags --quiet --help --" -- "$cur")) ;;
    serve) COMPREPLY=($(compgen -W "--listen --help" -- "$cur")) ;;
    fetch) COMPREPLY=($(compgen -W "--method --data --cookies --header --no-redirect --user --password --proxy --proxy-user --proxy-password --password-file --proxy-password-file --timeout --no-merge --help --" -- "$cur")) ;;
    help) COMPREPLY=($(compgen -W "search check get serve fetch" -- "$cur")) ;;
  esac
}
complete -F _ambertide_cli ambertide-cli
