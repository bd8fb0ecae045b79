# Set-up shared by scripts/run and scripts/test: packages, FFmpeg, the builds and the release folders.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(
    cmake ninja-build g++ make nasm dpkg-dev patch xz-utils
    g++-mingw-w64-i686 g++-mingw-w64-x86-64
    picojson-dev googletest libebur128-dev pkg-config
    wine wine64 xvfb xauth imagemagick fonts-wqy-microhei
    ffmpeg python3 nsis zip
    clang clang-format libclang-rt-14-dev gstreamer1.0-tools
)

# Only the tests and the report page's picture need a browser: scripts/test and scripts/report-page add these.
browser_packages=(chromium)

log() { printf '== %s\n' "$*" >&2; }

# install_packages [EXTRA...]: the packages above and any named.
install_packages() {
    # wine32 cannot run on these machines, and once present the wine launcher picks it and every start fails.
    if dpkg -s wine32 >/dev/null 2>&1; then
        log "removing wine32"
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq wine32 >/dev/null
    fi
    local missing=() p
    for p in "${packages[@]}" "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    log "installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

prepare_ffmpeg() {
    OMBRIVOX_FFMPEG_X86_64=$("$root/scripts/build-ffmpeg" x86_64 | tail -n 1)
    OMBRIVOX_FFMPEG_I686=$("$root/scripts/build-ffmpeg" i686 | tail -n 1)
    export OMBRIVOX_FFMPEG_X86_64 OMBRIVOX_FFMPEG_I686
    # The multichannel TrueHD fixtures come from an ffmpeg program built from the same source.
    "$root/scripts/build-ffmpeg-native" >/dev/null
}

# build_preset PRESET [--target NAME...]
build_preset() {
    local preset=$1
    shift
    log "building $preset"
    # Presets are read from the current folder: this clone's, wherever the script was started from.
    (
        cd "$root"
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j "$(nproc)" "$@"
    )
}

release_folder() {
    local preset=$1
    cmake --install "$root/build/$preset" --prefix "$root/build/dist/$preset" >/dev/null
    # The stand-in launcher goes beside the release folders, not into what users install.
    cmake --install "$root/build/$preset" --component stand_in --prefix "$root/build/dist/stand-in/$preset" >/dev/null
}

# build_everything [EXTRA PACKAGE...]
build_everything() {
    install_packages "$@"
    prepare_ffmpeg
    local preset
    for preset in x86_64 i686; do
        build_preset "$preset"
        release_folder "$preset"
    done
}

# Starts Xvfb on a display nobody uses and exports DISPLAY; sets xvfb_pid for the caller to end it.
start_virtual_display() {
    local fifo number
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # Xvfb picks a free display itself and writes its number to the descriptor given.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=:$number
}

# Gives a Wine prefix a drive for a folder of this machine (a link in its dosdevices), so that the program shows
# paths as a Windows user has them (D:\Samples\...) rather than this machine's own folders under Z:.
#   map_drive PREFIX LETTER FOLDER
map_drive() {
    mkdir -p "$3"
    ln -sfn "$(cd "$3" && pwd)" "$1/dosdevices/${2,,}:"
}

# Installs the stand-in launcher, with its FFmpeg DLLs beside it, where the reference player puts its launcher.
install_stand_in() {
    local prefix=$1
    local folder="$prefix/drive_c/Program Files/Dolby/Dolby Reference Player"
    mkdir -p "$folder/gst-plugins"
    cp -u "$root/build/dist/stand-in/x86_64/"* "$folder/"
}
