#!/usr/bin/env bash
# Completes command lines of the tools with subcommands through the installed
# completion files, as bash does on TAB, and checks the words offered.
#   completion_test.sh COMPLETION_DIR
set -uo pipefail
completions=$1
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "FAIL: bash-completion is missing" >&2; exit 1; }

# trsm-machine takes its commands from its usage; this one has two.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/trsm-machine" <<'USAGE'
#!/bin/sh
printf 'usage: trsm-machine init [--samples] [--from SYSTEM-DIR] [ROOT]\n       trsm-machine check [ROOT]\n'
USAGE
chmod +x "$scratch/trsm-machine"
PATH=$scratch:$PATH

# The words offered for LINE, with the cursor at its end, one a line.
offered() {
  local line=$1
  read -r -a COMP_WORDS <<< "$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  local program=${COMP_WORDS[0]}
  # shellcheck disable=SC1090
  source "$completions/$program"
  local function
  function=$(complete -p "$program" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
# LINE | words that must all be offered | a word that must not be
while IFS='|' read -r line wanted unwanted; do
  got=$(offered "$line")
  for word in $wanted; do
    grep -qxF -- "$word" <<< "$got" || { echo "FAIL: '$line' does not offer '$word' (offers: $(echo $got))"; failures=1; }
  done
  if [[ -n $unwanted ]] && grep -qxF -- "$unwanted" <<< "$got"; then
    echo "FAIL: '$line' offers '$unwanted'"; failures=1
  fi
done <<'CASES'
trsm-reg |query set delete export import|sz
trsm-reg set HKLM\Software\Ulvar Name |sz dword binary|query
trsm-reg q|query|set
paramdb |build dump check|-o
paramdb build a.pdb -|-o|build
trsm-spool |add-printer remove-printer add-job remove-job list|--attributes
trsm-spool add-job Office 1 --d|--document --datatype|--attributes
trsm-spool add-printer Office LPT1: Driver --|--attributes|--document
trsm-machine |init check|ROOT
trsm-machine init --|--samples --from|--help
CASES
exit $failures
