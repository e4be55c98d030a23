# Sourced by the build scripts: fetch_source PKG DIR unpacks Debian's source package PKG (with
# Debian's patches applied) into DIR, once; a DIR that exists is taken as fetched. Needs a deb-src
# entry (scripts/add-deb-src.sh) and dpkg-dev.
fetch_source() {
  local pkg=$1 dir=$2
  if [ -d "$dir" ]; then return; fi
  mkdir -p "$(dirname "$dir")"
  local tmp
  tmp=$(mktemp -d "$(dirname "$dir")/.fetch-$pkg.XXXXXX")
  if ! (cd "$tmp" && apt-get source -qq "$pkg" > /dev/null); then
    rm -rf "$tmp"
    echo "apt-get source $pkg failed (is a deb-src entry there? scripts/add-deb-src.sh adds one)" >&2
    return 1
  fi
  local unpacked
  unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$unpacked" ]; then
    rm -rf "$tmp"
    echo "apt-get source $pkg unpacked nothing" >&2
    return 1
  fi
  mv "$unpacked" "$dir"
  rm -rf "$tmp"
}
