# Sourced by the build scripts: the compiler cache and the parallel jobs they share.
# Every setting keeps a value the caller exported.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}" # hits across clones in other folders
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" # paths below the checkout hash as relative ones
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
