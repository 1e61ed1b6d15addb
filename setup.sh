#!/usr/bin/env bash
# Installs what the build needs, builds Quoril Free (Release), installs the VST3
# bundle into ~/.vst3 and renders a demo phrase through it to a WAV file.
source "$(dirname "$0")/scripts/common.sh"

install_packages
configure_and_build "$ROOT/build" Release

BUNDLE="$(bundle_path "$ROOT/build" Release)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quoril Free.vst3"
cp -r "$BUNDLE" "$HOME/.vst3/"
echo "==> installed $HOME/.vst3/Quoril Free.vst3"

mkdir -p "$ROOT/demo"
"$ROOT/build/tools/quoril-host" render "$HOME/.vst3/Quoril Free.vst3" --out "$ROOT/demo/quoril-demo.wav" --rate 48000 --block 512
