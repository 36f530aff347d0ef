#!/usr/bin/env bash
# Release archives of the native build: the .tar.gz and the Debian packages
# (cpack --preset native), their file lists, and each tried as a user would:
# tosreplay from the unpacked archive replays the example session, and the
# one-file consumer builds with pkg-config against the unpacked archive and
# against the Debian packages unpacked into a scratch root, and runs without
# LD_LIBRARY_PATH; the archive and the -dev package carry the user's guide
# and the API reference.
set -euo pipefail
. .ci/lib.sh
# dpkg-shlibdeps and file: the Debian packages' dependencies; doxygen: the
# API reference they carry.
ensure_packages dpkg-dev file pkg-config doxygen

cmake --preset native >/dev/null
cmake --build --preset native
packages=build/packages
rm -rf "${packages}"
cpack --preset native

version=$(cache_value build/native CMAKE_PROJECT_VERSION)
tgz=${packages}/QELPDMTOS-${version}-Linux.tar.gz
debs=("${packages}"/*_"${version}"-1_*.deb)
((${#debs[@]} == 3)) || { echo "expected 3 Debian packages, got: ${debs[*]}" >&2; exit 1; }

scratch=${packages}/try
mkdir -p "${scratch}/tgz" "${scratch}/deb-root"
echo "--- ${tgz}"
tar -tzf "${tgz}"
tar -xzf "${tgz}" -C "${scratch}/tgz"
for deb in "${debs[@]}"; do
  echo "--- ${deb}"
  dpkg-deb -f "${deb}" Package Depends
  dpkg -c "${deb}"
  dpkg-deb -x "${deb}" "${scratch}/deb-root"
done

# The guide and the API reference, in the archive and in the -dev package
# (the listings are read whole: grep -q would cut a pipe short).
tgz_files=$(tar -tzf "${tgz}")
dev_files=$(dpkg -c "${packages}"/libqelpdmtos-dev_*.deb)
for doc in guide.md html/index.html; do
  grep -q "/share/doc/QELPDMTOS/${doc}\$" <<<"${tgz_files}" ||
    { echo "${tgz} lacks share/doc/QELPDMTOS/${doc}" >&2; exit 1; }
  grep -q "/usr/share/doc/QELPDMTOS/${doc}\$" <<<"${dev_files}" ||
    { echo "the -dev package lacks /usr/share/doc/QELPDMTOS/${doc}" >&2; exit 1; }
done

# The capture library is a component of its own, in no normal archive.
if grep -q 'qelpdmtos-capture' <<<"${tgz_files}${dev_files}"; then
  echo "a normal archive holds the capture library" >&2
  exit 1
fi

# The archive's tool finds the archive's libraries.
replay_archive "${scratch}/tgz/QELPDMTOS-${version}-Linux/bin/tosreplay"

# The archive's pkg-config files, found where it was unpacked.
sh tests/package/pkg-config-consumer.sh pkg-config \
  "${scratch}/tgz/QELPDMTOS-${version}-Linux/lib/pkgconfig" \
  tests/package/consumer/Consumer.cpp "${scratch}/tgz-pkg-config-consumer" c++

# The Debian packages' pkg-config files, found where they were unpacked.
sh tests/package/pkg-config-consumer.sh pkg-config "${scratch}/deb-root/usr/lib/pkgconfig" \
  tests/package/consumer/Consumer.cpp "${scratch}/pkg-config-consumer" c++
