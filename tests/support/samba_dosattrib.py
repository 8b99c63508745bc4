#!/usr/bin/python3
# The value Samba stores in user.DOSATTRIB for a DOS attribute word, packed
# by Samba's own code (Debian's python3-samba):
#
#     samba_dosattrib.py VERSION ATTRIB [FILE]
#
# VERSION is the info version (1 to 5), or "text" for the old hex text;
# ATTRIB the word (0x21: archive and read-only). The value goes to FILE as
# it is, or to standard output in hex.
import sys

from samba.dcerpc import xattr
from samba.ndr import ndr_pack

INFOS = {1: "DosInfo1", 2: "DosInfo2Old", 3: "DosInfo3", 4: "DosInfo4", 5: "DosInfo5"}


def dosattrib(version, attrib):
    value = xattr.DOSATTRIB()
    if version == "text":
        value.version = 0xFFFF
        info = xattr.DosInfoFFFFCompat()
    else:
        value.version = int(version)
        info = getattr(xattr, INFOS[value.version])()
    info.attrib = attrib
    if value.version in (3, 4, 5):
        # As smbd sets them (set_ea_dos_attribute): the word and a creation time.
        info.valid_flags = xattr.XATTR_DOSINFO_ATTRIB | xattr.XATTR_DOSINFO_CREATE_TIME
    if hasattr(info, "create_time"):
        info.create_time = 133457088000000000  # 2024-01-01 in NT time
    if value.version == 2:
        info.name = ""
    value.info = info
    return ndr_pack(value)


def main():
    packed = dosattrib(sys.argv[1], int(sys.argv[2], 0))
    if len(sys.argv) > 3:
        with open(sys.argv[3], "wb") as out:
            out.write(packed)
    else:
        sys.stdout.write(packed.hex())


main()
