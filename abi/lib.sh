# Shared by abi/check and abi/renew: a fresh shared Release build of the library, with debug
# information (abidw reads the types from it).
set -euo pipefail
abi_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$abi_dir")
baseline=$abi_dir/Halvik.Dorrant.IP.Protocols.abi
baseline_version_file=$abi_dir/Halvik.Dorrant.IP.Protocols.version
suppressions=$abi_dir/suppressions
build_dir=${HDIP_ABI_BUILD_DIR:-$source_dir/build/abi}

for tool in abidw abidiff; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool not found: apt-get install abigail-tools" >&2
        exit 2
    fi
done

# The version in the top-level project() call.
project_version() {
    sed -n '/^project(/,/)/s/^[[:space:]]*VERSION[[:space:]]\+\([0-9.]\+\).*/\1/p' \
        "$source_dir/CMakeLists.txt" | head -n 1
}

# Builds the library; sets library (the real file, whatever its SONAME suffix).
build_library() {
    rm -rf "$build_dir"
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS=-g -DBUILD_SHARED_LIBS=ON -DHDIP_BUILD_TESTS=OFF \
        -DHDIP_BUILD_BENCHMARKS=OFF -DHDIP_BUILD_EXAMPLES=OFF -DHDIP_BUILD_FUZZERS=OFF \
        -DHDIP_BUILD_REGISTRY_MODEL=OFF >/dev/null
    cmake --build "$build_dir" >/dev/null
    library=$(find "$build_dir/protocols" -maxdepth 1 -name 'libHalvik.Dorrant.IP.Protocols.so*' \
        -type f | head -n 1)
    if [ -z "$library" ]; then
        echo "the shared build made no library under $build_dir/protocols" >&2
        exit 2
    fi
}

# The ABI of the library, as stored: its exported symbols and the types they reach; no
# path or source line of this machine in it, and type ids by hash, so that a renewed baseline
# differs from the old one only where the ABI does.
write_abi() {
    abidw --no-corpus-path --no-show-locs --type-id-style hash --out-file "$1" "$library"
}
