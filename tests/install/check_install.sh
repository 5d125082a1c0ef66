#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands where:
# both programs, the desktop file, the icon, the AppStream metainfo (valid),
# a man page for each program (no roff warnings), the completions.
set -euo pipefail
build=$1
gui=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
expect=(
  bin/ambertide-cli
  share/man/man1/ambertide-cli.1
  share/bash-completion/completions/ambertide-cli
  share/zsh/vendor-completions/_ambertide-cli
  lib/systemd/system/ambertide-serve.service
)
if [[ $gui == ON ]]; then
  expect+=(
    bin/ambertide
    share/man/man1/ambertide.1
    share/applications/ambertide.desktop
    share/icons/hicolor/scalable/apps/ambertide.svg
    share/metainfo/io.github.ambertide.Ambertide.metainfo.xml
  )
fi
for f in "${expect[@]}"; do
  [[ -e $prefix/$f ]] || fail "$f is not installed"
done
[[ -x $prefix/bin/ambertide-cli ]] || fail "ambertide-cli is not executable"
"$prefix/bin/ambertide-cli" --version | head -n 1 | grep -q '^ambertide-cli ' ||
  fail "the installed ambertide-cli does not run"

if [[ $gui == ON ]]; then
  appstreamcli validate --no-net \
    "$prefix/share/metainfo/io.github.ambertide.Ambertide.metainfo.xml"
  desktop-file-validate "$prefix/share/applications/ambertide.desktop"
fi
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page: $warnings"
done
bash -n "$prefix/share/bash-completion/completions/ambertide-cli"
# The completion offers the commands and the platforms' names.
words=$(bash -c "source '$prefix/share/bash-completion/completions/ambertide-cli'
  COMP_WORDS=(ambertide-cli search --platform ne); COMP_CWORD=3; _ambertide_cli
  echo \${COMPREPLY[*]}
  COMP_WORDS=(ambertide-cli s); COMP_CWORD=1; _ambertide_cli
  echo \${COMPREPLY[*]}")
[[ $words == *netease* && $words == *search* ]] || fail "completion gave: $words"
echo "installed tree is complete"
