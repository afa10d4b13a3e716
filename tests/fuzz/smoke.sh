#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each one briefly.
# Usage: tests/fuzz/smoke.sh [BUILD_DIR]   (FUZZ_SECONDS, default 20, per target)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-"$repo/build-fuzz"}
seconds=${FUZZ_SECONDS:-20}

cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DNORVALE_SANITIZE=address -DNORVALE_FUZZ=ON >/dev/null

targets="fuzz_configuration_parser fuzz_configuration_unwrap fuzz_resource_module"
# shellcheck disable=SC2086
ninja -C "$build" -j2 $targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
status=0
for target in $targets; do
  seeds="$here/corpus/${target#fuzz_}"
  program=$(find "$build" -name "$target" -type f -perm -u+x | head -n 1)
  dict=""
  [ "$target" = fuzz_configuration_parser ] && dict="-dict=$here/configuration.dict"
  mkdir "$work/$target"
  echo "== $target: ${seconds}s"
  # shellcheck disable=SC2086
  if ! "$program" "$work/$target" "$seeds" $dict \
      -max_total_time="$seconds" -max_len=65536 \
      -artifact_prefix="$work/$target-" -print_final_stats=1 2>"$work/$target.log"; then
    tail -n 60 "$work/$target.log"
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] && cp "$artifact" "$build/" && echo "kept $build/$(basename "$artifact")"
    done
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/$target.log" || true
  fi
done
exit $status
