#!/usr/bin/python3
"""Prints what Windows reads from a program's resources, one fact a line:

  fixed FileVersion 3.2.0.0          the numbers of the version block
  fixed ProductVersion 3.2.0.0
  string ProductName Vantrel         each string of the version block
  manifest 1 1033                    each manifest resource: id and language
  {namespace}element name=value ...  each element of each manifest, in order

for tests/package/check_packages.sh to compare. Exits 1 when the file is no
PE program, has no resources at all or a manifest that is no XML.
  pe_resources.py PROGRAM.exe
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_MANIFEST = 24


def version_text(most, least):
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def print_version_block(pe):
    for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
        print("fixed FileVersion", version_text(fixed.FileVersionMS, fixed.FileVersionLS))
        print("fixed ProductVersion", version_text(fixed.ProductVersionMS, fixed.ProductVersionLS))
    for file_info in getattr(pe, "FileInfo", []):
        for block in file_info:
            if block.Key != b"StringFileInfo":
                continue
            for table in block.StringTable:
                for key, value in table.entries.items():
                    print("string", key.decode("utf-8"), value.decode("utf-8"))


def print_manifests(pe):
    for resource_type in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if resource_type.id != RT_MANIFEST:
            continue
        for name in resource_type.directory.entries:
            for language in name.directory.entries:
                print("manifest", name.id, language.id)
                data = language.data.struct
                text = pe.get_data(data.OffsetToData, data.Size)
                try:
                    root = ElementTree.fromstring(text)
                except ElementTree.ParseError as error:
                    sys.exit("pe_resources.py: manifest %s is no XML: %s" % (name.id, error))
                for element in root.iter():
                    attributes = " ".join("%s=%s" % item for item in element.attrib.items())
                    print((element.tag + " " + attributes).rstrip())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_resources.py PROGRAM.exe")
    try:
        pe = pefile.PE(sys.argv[1])
    except (OSError, pefile.PEFormatError) as error:
        sys.exit("pe_resources.py: %s" % error)
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        sys.exit("pe_resources.py: %s has no resources" % sys.argv[1])
    print_version_block(pe)
    print_manifests(pe)


main()
