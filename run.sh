#!/usr/bin/env bash
# Installs dependencies, builds Release and starts Tavrin.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running without a window (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi
# A newcomer's first start (no argument, no show opened before) opens a
# generated demo show, so Tavrin is heard at once.
if [ "$#" -eq 0 ]; then
  demo=$(build/release/tools/tavrin-demo-show --first-run || true)
  if [ -n "$demo" ]; then
    set -- "$demo"
  fi
fi
exec build/release/Tavrin/Tavrin "$@"
