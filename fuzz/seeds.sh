#!/usr/bin/env bash
# Builds the fuzzers' seed corpora from the generated data set: seeds.sh DATA_DIR OUT_DIR.
# Every file goes in uncompressed under its reader; the gzip stream gets the compressed files as
# they are and a compressed copy of a few plain ones.
set -euo pipefail
data=$1
out=$2
rm -rf "$out"
mkdir -p "$out"/gzip "$out"/gif "$out"/jpeg "$out"/project "$out"/song

plain() {  # the file's bytes, inflated when it is stored gzip-compressed
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 1f8b ]; then gzip -dc "$1"; else cat "$1"; fi
}

cd "$data"
find . -type f | sort | while read -r file; do
  name=$(echo "${file#./}" | tr / _)
  case "$file" in
    *.gif) plain "$file" > "$out/gif/$name" ;;
    *.jpg) plain "$file" > "$out/jpeg/$name" ;;
    *.prj) plain "$file" > "$out/project/$name" ;;
    *.xm) plain "$file" > "$out/song/$name" ;;
  esac
  if [ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 1f8b ]; then
    cp "$file" "$out/gzip/$name.gz"
  fi
done
for file in credits/cred0.gif halo.jpg; do
  gzip -n -9 -c "$file" > "$out/gzip/$(echo "$file" | tr / _).gz"
done
