#!/bin/sh
# Makes the seed corpus of fuzz_diz with python3's own zipfile and tarfile:
# a zip and a tar.gz with a FILE_ID.DIZ among other members, a zip with
# only a DESC.SDI, and a plain tar. Fixed stamps keep the seeds the same
# from one making to the next.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/diz"
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'PYTHON'
import gzip, io, sys, tarfile, zipfile

out = sys.argv[1]
diz = b"Weekly news\r\n  of the net  \r\n\r\nissue 12\r\n\x1a"
members = [("readme.txt", b"the news\n"), ("FILE_ID.DIZ", diz)]
stamp = (1991, 1, 5, 14, 37, 8)

def write_zip(name, entries, method):
    with zipfile.ZipFile(f"{out}/{name}", "w") as z:
        for member, data in entries:
            z.writestr(zipfile.ZipInfo(member, stamp), data, compress_type=method)

def tar_bytes(entries):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for member, data in entries:
            info = tarfile.TarInfo(member)
            info.size, info.mtime = len(data), 663086228
            t.addfile(info, io.BytesIO(data))
    return buffer.getvalue()

write_zip("news.zip", members, zipfile.ZIP_DEFLATED)
write_zip("desc-sdi.zip", [("Desc.Sdi", b"from desc.sdi\n")], zipfile.ZIP_STORED)
with open(f"{out}/news.tar.gz", "wb") as f:
    f.write(gzip.compress(tar_bytes(members), mtime=0))
with open(f"{out}/small-letters.tar", "wb") as f:
    f.write(tar_bytes([("./file_id.diz", b"small letters\n")]))
PYTHON
