# Cross-built Windows libraries for scripts/build-windows: Qt, libpq and
# libxlsxwriter from Debian's source packages, each built once per machine
# into a cache outside the checkout, keyed by the library's Debian version
# and the compiler's version. Sourced, not run.

win64_toolchain_version() {
  x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null \
    || x86_64-w64-mingw32-g++-posix -dumpversion
}

WIN64_CACHE="${MELVIX_WIN64_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/melvix-erp/win64}"
WIN64_SRC="$WIN64_CACHE/src"
WIN64_JOBS="${MELVIX_WIN64_JOBS:-$(nproc)}"

# The Debian source version of the package that installed binary package $1.
win64_source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# The Debian source package that installed binary package $1.
win64_source_package() {
  dpkg-query -W -f='${source:Package}' "$1"
}

# Fetches and unpacks Debian source package $1 at version $2 into $3
# (patches applied), unless already there.
win64_fetch_source() {
  local pkg="$1" ver="$2" dest="$3"
  [ -f "$dest/.unpacked" ] && return 0
  mkdir -p "$WIN64_SRC/dl"
  (cd "$WIN64_SRC/dl" && apt-get source --download-only "$pkg=$ver" >/dev/null)
  rm -rf "$dest"
  local dsc
  dsc=$(ls "$WIN64_SRC/dl/${pkg}_${ver#*:}.dsc")
  dpkg-source --no-check -x "$dsc" "$dest" >/dev/null
  touch "$dest/.unpacked"
}

# Prefix for library $1 at version $2, keyed by the toolchain.
win64_prefix() {
  echo "$WIN64_CACHE/$1-$2-gcc$(win64_toolchain_version)"
}

win64_build_qt() {
  local ver prefix src bld
  ver=$(win64_source_version qt6-base-dev)
  prefix=$(win64_prefix qtbase "$ver")
  QT_WIN64="$prefix"
  [ -f "$prefix/.complete" ] && return 0
  src="$WIN64_SRC/qtbase-$ver"
  bld="$WIN64_CACHE/build/qtbase-$ver"
  echo "Building Qt $ver for Windows (once per machine; long)"
  win64_fetch_source qt6-base "$ver" "$src"
  mkdir -p "$bld"
  # Host Qt tools (moc, uic, rcc) come from the Linux Qt of the same version.
  # No SQL, D-Bus or network: the program talks to PostgreSQL through libpq.
  # Debian's tarball drops the Wintab header, so tablet events are off; with
  # OpenGL off the Windows plugin must not try to load GL dynamically either.
  # Direct2D stays on: the DirectWrite font engine is built only with it, and
  # the Windows print engine needs that engine (only the plain Windows
  # platform plugin is shipped, not its Direct2D variant).
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON \
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    >"$bld/configure.log" 2>&1 || { tail -40 "$bld/configure.log"; return 1; }
  nice -n 19 cmake --build "$bld" -j "$WIN64_JOBS"
  cmake --install "$bld" >/dev/null
  touch "$prefix/.complete"
}

# libpq alone, from the PostgreSQL source package the Linux build's libpq
# comes from. No OpenSSL: Debian has none for mingw-w64 (see docs/windows.md).
win64_build_pq() {
  local pkg ver prefix src
  pkg=$(win64_source_package libpq-dev)
  ver=$(win64_source_version libpq-dev)
  prefix=$(win64_prefix libpq "$ver")
  PQ_WIN64="$prefix"
  [ -f "$prefix/.complete" ] && return 0
  src="$WIN64_SRC/$pkg-$ver"
  echo "Building libpq $ver for Windows (once per machine)"
  win64_fetch_source "$pkg" "$ver" "$src"
  (
    cd "$src"
    if [ ! -f config.status ]; then
      ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" \
        CC=x86_64-w64-mingw32-gcc-posix \
        --without-readline --without-zlib --without-icu --without-openssl \
        --without-gssapi --without-ldap --without-llvm --without-perl --without-python --without-tcl \
        >configure.out 2>&1 || { tail -30 configure.out; exit 1; }
    fi
    for d in src/include src/common src/port src/interfaces/libpq; do
      nice -n 19 make -s -C "$d" -j "$WIN64_JOBS" >/dev/null
    done
    make -s -C src/include install >/dev/null
    make -s -C src/interfaces/libpq install >/dev/null
  )
  touch "$prefix/.complete"
}

# libxlsxwriter from its Debian source package, with the mingw-w64 zlib.
win64_build_xlsxwriter() {
  local pkg ver prefix src bld
  pkg=$(win64_source_package libxlsxwriter-dev)
  ver=$(win64_source_version libxlsxwriter-dev)
  prefix=$(win64_prefix libxlsxwriter "$ver")
  XLSX_WIN64="$prefix"
  [ -f "$prefix/.complete" ] && return 0
  src="$WIN64_SRC/$pkg-$ver"
  bld="$WIN64_CACHE/build/$pkg-$ver"
  echo "Building libxlsxwriter $ver for Windows (once per machine)"
  win64_fetch_source "$pkg" "$ver" "$src"
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    >"$bld.configure.log" 2>&1 || { tail -30 "$bld.configure.log"; return 1; }
  nice -n 19 cmake --build "$bld" -j "$WIN64_JOBS" >/dev/null
  cmake --install "$bld" >/dev/null
  touch "$prefix/.complete"
}
