#!/usr/bin/python3
"""Writes the four descriptor files of an Entourage archive bundle, byte for byte.

  make_bundle_descriptors.py files DIR   Archive.xml, ._Archive.xml, Contents/Info.plist and
                                         Contents/PkgInfo below DIR
  make_bundle_descriptors.py template    the four concatenated (Archive.xml, Info.plist,
                                         PkgInfo, ._Archive.xml) on standard output
"""
import os
import struct
import sys

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
        '<plist version="1.0">\n<dict>\n')
TAIL = '</dict>\n</plist>\n'


def plist(pairs):
    body = ""
    for key, kind, value in pairs:
        body += "\t<key>%s</key>\n\t<%s>%s</%s>\n" % (key, kind, value, kind)
    return (HEAD + body + TAIL).encode("ascii")


ARCHIVE_XML = plist([("Type", "string", "All"), ("Version", "integer", "1")])
INFO_PLIST = plist([("CFBundleDevelopmentRegion", "string", "English"),
                    ("CFBundleInfoDictionaryVersion", "string", "6.0"),
                    ("CFBundlePackageType", "string", "rge "), ("CFBundleSignature", "string", "OPIM")])
PKG_INFO = b"rge OPIM"


def apple_double():
    data = bytearray(4096)
    struct.pack_into(">II16sH", data, 0, 0x00051607, 0x00020000, b"Mac OS X        ", 2)
    struct.pack_into(">III", data, 26, 9, 50, 3760)
    struct.pack_into(">III", data, 38, 2, 3810, 286)
    data[50:54] = b"TEXT"
    data[54:58] = b"OPIM"
    data[84:88] = b"ATTR"
    struct.pack_into(">IIII", data, 88, 999999999, 3810, 120, 0)
    struct.pack_into(">IIII", data, 3810, 256, 256, 0, 30)
    data[3826:3872] = b"This resource fork intentionally left blank   "
    struct.pack_into(">IIII", data, 4066, 256, 256, 0, 30)
    struct.pack_into(">HHH", data, 4090, 28, 30, 0xFFFF)
    return bytes(data)


def main():
    assert len(ARCHIVE_XML) == 269 and len(INFO_PLIST) == 424 and len(PKG_INFO) == 8
    if len(sys.argv) == 3 and sys.argv[1] == "files":
        folder = sys.argv[2]
        os.makedirs(os.path.join(folder, "Contents"), exist_ok=True)
        for name, data in (("Archive.xml", ARCHIVE_XML), ("._Archive.xml", apple_double()),
                           ("Contents/Info.plist", INFO_PLIST), ("Contents/PkgInfo", PKG_INFO)):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
    elif len(sys.argv) == 2 and sys.argv[1] == "template":
        sys.stdout.buffer.write(ARCHIVE_XML + INFO_PLIST + PKG_INFO + apple_double())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
