# Shared by the set-up commands: the Debian packages the project needs, and the build.
# Sourced, not run.

KESTRAWL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Paths below the root are hashed relative to it, so clones and work trees share ccache's results.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$KESTRAWL_ROOT}
# Debug information names the build folder; it need not tell two folders apart in the cache.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# What building and testing need on a fresh Debian 12 machine.
KESTRAWL_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libsqlite3-dev
  libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev llvm-14
  fonts-dejavu-core ccache
  # The HTTP/2 tests' server, and the certificates they make for it.
  nginx-light openssl
)

# Installs the named Debian packages that are missing: one apt-get update, then one
# install without recommended extras. Does nothing when all are there.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build_tree DIR [cmake options...]: configures DIR once, then builds what changed. Compiles
# go through ccache, so a second build folder or a fresh clone on the same machine reuses them.
build_tree() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$KESTRAWL_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@"
  fi
  cmake --build "$dir"
}
