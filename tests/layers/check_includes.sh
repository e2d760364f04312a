#!/usr/bin/env bash
# Checks that no source file includes a header of a layer its own layer may not use.
#
# Usage: check_includes.sh ROOT
# Every .h and .cpp file below ROOT belongs to the layer of the first row of `layers` whose
# pattern matches its path (a "*" also matches "/"); files that no row matches (tests, bench)
# are not checked. A file may include headers of its own layer and of the layers that `uses`
# lists for it, and nothing else of the tree; an included path that no row matches (a system
# header) is not judged. Prints every offending line as FILE:LINE, the line and the rule it
# breaks; exits 1 when there is any, 0 otherwise.
set -euo pipefail

layers=(
  # the programs: each may use every layer it is built from
  "console/main.cpp          console_program"
  "console/run_program.*     console_program"
  "console/report_program.*  console_program"
  "console/wiring.*          console_program"
  "simulator/main.cpp        simulator_program"
  "launcher/main.cpp         launcher_program"
  "platform/linux/*          platform_linux"
  "platform/fake/*           platform_fake"
  "platform/*                platform"
  "records/*                 records"
  "ui/*                      ui"
  "console/*                 console"
  "link/*                    link"
  "devices/*                 devices"
  "settings/*                settings"
  "transfer/*                transfer"
  "results/*                 results"
  "report/*                  report"
  "launcher/*                launcher"
  "simulator/pty_host.*      simulator_host"
  "simulator/*               simulator"
)

uses=(
  "platform:"
  "platform_linux:    platform"
  "platform_fake:     platform"
  "records:           platform"
  "ui:                records platform"
  "link:              ui records platform"
  "devices:           link ui records platform"
  "settings:          link ui records platform"
  "transfer:          link ui records platform"
  "results:           records platform"
  # the shift report reads the logs back: of their writer it shares the verdicts
  "report:            results records platform"
  "console:           results transfer settings devices link ui records platform"
  "console_program:   console results report transfer settings devices link ui records platform platform_linux"
  # the launcher shares nothing with the console but the platform
  "launcher:          platform"
  "launcher_program:  launcher platform platform_linux"
  # the simulator is a far end of the line: it shares the contracts, not the test doubles
  "simulator:         platform"
  # its host on a pseudo-terminal, over the Linux services
  "simulator_host:    simulator platform platform_linux"
  "simulator_program: simulator_host simulator platform platform_linux"
)

layerOf() {
  local path="$1" row pattern layer
  for row in "${layers[@]}"; do
    read -r pattern layer <<<"$row"
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    if [[ "$path" == $pattern ]]; then
      echo "$layer"
      return
    fi
  done
}

mayUse() {
  local from="$1" to="$2" row name allowed
  [ "$from" = "$to" ] && return 0
  for row in "${uses[@]}"; do
    name="${row%%:*}"
    allowed="${row#*:}"
    [ "$name" = "$from" ] || continue
    for layer in $allowed; do [ "$layer" = "$to" ] && return 0; done
    return 1
  done
  return 1
}

root="${1:?usage: check_includes.sh ROOT}"
broken=0
while IFS= read -r -d '' file; do
  path="${file#"$root"/}"
  from="$(layerOf "$path")"
  [ -n "$from" ] || continue
  while IFS= read -r hit; do
    number="${hit%%:*}"
    line="${hit#*:}"
    [[ "$line" =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
    included="${BASH_REMATCH[1]}"
    to="$(layerOf "$included")"
    [ -n "$to" ] || continue
    if ! mayUse "$from" "$to"; then
      echo "$path:$number:$line  ($from may not include $to)"
      broken=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
done < <(find "$root" \( -name .git -o -name 'build*' -o -name 'scratch*' \) -prune -o \
              -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit "$broken"
