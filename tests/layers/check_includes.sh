#!/usr/bin/env bash
# Checks that no source file includes a header of a folder its layer may not use.
#
# Usage: check_includes.sh ROOT
# Each row of `rules` reads "FOLDER FORBIDDEN": no .h or .cpp file directly in ROOT/FOLDER
# (subfolders are folders of their own) may include a header whose path starts with
# FORBIDDEN/. Prints every offending line as FILE:LINE and the rule it breaks; exits 1 when
# there is any, 0 otherwise.
set -euo pipefail

rules=(
  # the contracts and models of the platform know neither their implementations nor doubles
  "platform platform/linux"
  "platform platform/fake"
  # the simulator is a far end of the line, not a test double
  "simulator platform/fake"
)

root="${1:?usage: check_includes.sh ROOT}"
broken=0
for rule in "${rules[@]}"; do
  read -r folder forbidden <<<"$rule"
  [ -d "$root/$folder" ] || continue
  while IFS= read -r hit; do
    echo "${hit#"$root"/}  ($folder may not include $forbidden/)"
    broken=1
  done < <(find "$root/$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
           sort -z | xargs -0 -r grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$forbidden/" || true)
done
exit "$broken"
